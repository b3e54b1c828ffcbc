// Build-time generator of the game registry's static tables.
//
//   GenerateGameTables <games.txt> <scan_types.txt> <output.inc>
//
// Reads the game list and the scan-type table from their line-oriented data
// files, checks them, and writes the C++ initialisers that registry/
// GameTable.cpp includes. Nothing is written when a check fails: the build
// stops with "<file>:<line>: error: <what>" on stderr.
//
// Both files share one syntax. Blank lines and lines whose first non-blank
// character is '#' are skipped. A line is a keyword followed by fields
// separated by spaces or tabs; a field is either a bare word or a string in
// double quotes. Strings are taken literally (a backslash is a backslash, so
// "Res\" is the three letters and the separator) and cannot hold a double
// quote; they must be valid UTF-8 without control characters.
//
// games.txt:
//   menu "<group › group › ...>"      opens a group of the game menu
//   game <command id> <INI key> "<title>"
//   scan <type id> "<sub-folder>" "<label>" <recursive 0|1> <filter F1..F7 or ->
// scan_types.txt:
//   type <type id> ["<mask>"...] [not "<prefix>"...]
//
// This is a host tool that runs during the build; it uses the standard
// library's file streams directly.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kTypeIdCount = 320;                         // type ids are 0..319
constexpr std::string_view kMenuSeparator = " \xE2\x80\xBA ";  // " › "

struct InputError {
  std::string message;
};

struct Token {
  std::string text;
  bool quoted = false;
};

struct Line {
  int number = 0;
  std::vector<Token> tokens;
};

struct Source {
  std::string path;
  std::vector<Line> lines;  // only lines that carry fields

  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw InputError{path + ":" + std::to_string(line) + ": error: " + what};
  }
};

// Checks that `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF) and has no control characters.
bool IsCleanUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (lead < 0x20 || lead == 0x7F) return false;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

Source ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError{path + ": error: cannot open the file"};
  Source source;
  source.path = path;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (number == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    Line line;
    line.number = number;
    size_t i = 0;
    while (true) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i == text.size()) break;
      if (line.tokens.empty() && text[i] == '#') break;
      Token token;
      if (text[i] == '"') {
        const size_t close = text.find('"', i + 1);
        if (close == std::string::npos) source.Fail(number, "string without its closing double quote");
        token.text = text.substr(i + 1, close - i - 1);
        token.quoted = true;
        i = close + 1;
        if (i < text.size() && text[i] != ' ' && text[i] != '\t') {
          source.Fail(number, "a closing double quote must be followed by a space or the end of the line");
        }
        if (!IsCleanUtf8(token.text)) source.Fail(number, "string is not clean UTF-8 (or holds control characters)");
      } else {
        const size_t end = text.find_first_of(" \t", i);
        token.text = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? text.size() : end;
        if (token.text.find('"') != std::string::npos)
          source.Fail(number, "stray double quote in '" + token.text + "'");
        if (!IsCleanUtf8(token.text)) source.Fail(number, "field is not clean UTF-8");
      }
      line.tokens.push_back(std::move(token));
    }
    if (!line.tokens.empty()) source.lines.push_back(std::move(line));
  }
  if (in.bad()) throw InputError{path + ": error: read failure"};
  return source;
}

// A decimal number without sign or leading zeros, within `limit`.
std::optional<uint32_t> ParseNumber(const Token& token, uint64_t limit) {
  const std::string& s = token.text;
  if (token.quoted || s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > limit) return std::nullopt;
  return static_cast<uint32_t>(value);
}

const Token& Expect(const Source& source, const Line& line, size_t index, bool quoted, const char* what) {
  if (index >= line.tokens.size()) source.Fail(line.number, std::string("missing ") + what);
  const Token& token = line.tokens[index];
  if (token.quoted != quoted) {
    source.Fail(line.number, std::string(what) + (quoted ? " must be a quoted string" : " must not be quoted"));
  }
  return token;
}

void ExpectFieldCount(const Source& source, const Line& line, size_t count) {
  if (line.tokens.size() != count) {
    source.Fail(line.number, "'" + line.tokens[0].text + "' takes " + std::to_string(count - 1) + " fields, found " +
                                 std::to_string(line.tokens.size() - 1));
  }
}

uint32_t ExpectTypeId(const Source& source, const Line& line, size_t index) {
  const Token& token = Expect(source, line, index, false, "type id");
  std::optional<uint32_t> id = ParseNumber(token, UINT32_MAX);
  if (!id) source.Fail(line.number, "type id '" + token.text + "' is not a decimal number");
  if (*id >= kTypeIdCount) {
    source.Fail(line.number,
                "type id " + token.text + " is out of range (0.." + std::to_string(kTypeIdCount - 1) + ")");
  }
  return *id;
}

// ---- games.txt ----

struct ScanRowData {
  uint32_t typeId = 0;
  std::string subFolder;
  std::string label;
  uint32_t recursive = 0;
  int filter = 0;  // 0: none, 1..7: F1..F7
};

struct GameData {
  int line = 0;
  uint32_t commandId = 0;
  std::string iniKey;
  std::string title;
  std::string menuPath;
  std::vector<ScanRowData> scans;
};

bool IsIdentifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

void CheckMenuPath(const Source& source, int line, const std::string& path) {
  if (path.empty()) source.Fail(line, "empty menu path");
  size_t start = 0;
  while (true) {
    const size_t next = path.find(kMenuSeparator, start);
    const std::string_view segment =
        std::string_view(path).substr(start, next == std::string::npos ? std::string::npos : next - start);
    if (segment.empty() || segment.front() == ' ' || segment.back() == ' ') {
      source.Fail(line, "menu path '" + path + "' has an empty or padded group name");
    }
    if (next == std::string::npos) break;
    start = next + kMenuSeparator.size();
  }
}

std::vector<GameData> ParseGames(const Source& source) {
  std::vector<GameData> games;
  std::map<uint32_t, int> idLines;
  std::map<std::string, int> keyLines;
  std::string menu;
  bool haveMenu = false;
  for (const Line& line : source.lines) {
    const std::string& keyword = line.tokens[0].text;
    if (line.tokens[0].quoted) source.Fail(line.number, "a line must start with a keyword");
    if (keyword == "menu") {
      ExpectFieldCount(source, line, 2);
      menu = Expect(source, line, 1, true, "menu path").text;
      CheckMenuPath(source, line.number, menu);
      haveMenu = true;
    } else if (keyword == "game") {
      ExpectFieldCount(source, line, 4);
      if (!haveMenu) source.Fail(line.number, "game before the first 'menu' line");
      GameData game;
      game.line = line.number;
      const Token& idToken = Expect(source, line, 1, false, "command id");
      std::optional<uint32_t> id = ParseNumber(idToken, UINT32_MAX);
      if (!id || *id == 0)
        source.Fail(line.number, "command id '" + idToken.text + "' is not a number from 1 to 4294967295");
      game.commandId = *id;
      game.iniKey = Expect(source, line, 2, false, "INI key").text;
      if (!IsIdentifier(game.iniKey))
        source.Fail(line.number, "INI key '" + game.iniKey + "' is not a plain identifier");
      game.title = Expect(source, line, 3, true, "title").text;
      if (game.title.empty()) source.Fail(line.number, "empty title");
      game.menuPath = menu;
      if (auto [it, added] = idLines.emplace(game.commandId, line.number); !added) {
        source.Fail(line.number,
                    "duplicate command id " + idToken.text + " (first on line " + std::to_string(it->second) + ")");
      }
      if (auto [it, added] = keyLines.emplace(game.iniKey, line.number); !added) {
        source.Fail(line.number,
                    "duplicate INI key " + game.iniKey + " (first on line " + std::to_string(it->second) + ")");
      }
      games.push_back(std::move(game));
    } else if (keyword == "scan") {
      ExpectFieldCount(source, line, 6);
      if (games.empty()) source.Fail(line.number, "scan row before the first 'game' line");
      ScanRowData row;
      row.typeId = ExpectTypeId(source, line, 1);
      row.subFolder = Expect(source, line, 2, true, "sub-folder").text;
      if (!row.subFolder.empty() && row.subFolder.back() != '\\') {
        source.Fail(line.number, "sub-folder '" + row.subFolder + "' must be empty or end with a backslash");
      }
      row.label = Expect(source, line, 3, true, "label").text;
      const Token& recursive = Expect(source, line, 4, false, "recursive flag");
      if (recursive.text != "0" && recursive.text != "1") {
        source.Fail(line.number, "recursive flag must be 0 or 1, found '" + recursive.text + "'");
      }
      row.recursive = recursive.text == "1" ? 1 : 0;
      const std::string& filter = Expect(source, line, 5, false, "filter").text;
      if (filter == "-") {
        row.filter = 0;
      } else if (filter.size() == 2 && filter[0] == 'F' && filter[1] >= '1' && filter[1] <= '7') {
        row.filter = filter[1] - '0';
      } else {
        source.Fail(line.number, "unknown filter '" + filter + "' (F1..F7, or - for none)");
      }
      games.back().scans.push_back(std::move(row));
    } else {
      source.Fail(line.number, "unknown keyword '" + keyword + "' (menu, game or scan)");
    }
  }
  if (games.empty()) throw InputError{source.path + ": error: no game rows"};
  for (const GameData& game : games) {
    if (game.scans.empty()) {
      source.Fail(game.line, "game " + std::to_string(game.commandId) + " has no scan rows");
    }
  }
  return games;
}

// ---- scan_types.txt ----

struct ScanTypeData {
  int line = 0;
  uint32_t typeId = 0;
  std::vector<std::string> masks;
  std::vector<std::string> excludes;

  bool operator==(const ScanTypeData& other) const {
    return typeId == other.typeId && masks == other.masks && excludes == other.excludes;
  }
};

std::vector<ScanTypeData> ParseScanTypes(const Source& source) {
  std::vector<ScanTypeData> rows;
  std::map<uint32_t, size_t> firstRow;
  for (const Line& line : source.lines) {
    if (line.tokens[0].quoted || line.tokens[0].text != "type") {
      source.Fail(line.number, "unknown keyword '" + line.tokens[0].text + "' (type)");
    }
    ScanTypeData row;
    row.line = line.number;
    row.typeId = ExpectTypeId(source, line, 1);
    bool inExcludes = false;
    for (size_t i = 2; i < line.tokens.size(); ++i) {
      const Token& token = line.tokens[i];
      if (!token.quoted) {
        if (token.text != "not" || inExcludes) source.Fail(line.number, "unexpected word '" + token.text + "'");
        if (i + 1 == line.tokens.size()) source.Fail(line.number, "'not' without any prefix after it");
        inExcludes = true;
        continue;
      }
      if (token.text.empty()) source.Fail(line.number, "empty mask or prefix");
      (inExcludes ? row.excludes : row.masks).push_back(token.text);
    }
    // A later row for the same type id is never reached by the lookup (which
    // takes the first); the table keeps such a row only as an exact copy.
    if (auto it = firstRow.find(row.typeId); it != firstRow.end()) {
      if (!(rows[it->second] == row)) {
        source.Fail(line.number, "type id " + std::to_string(row.typeId) +
                                     " repeats with different masks (first on line " +
                                     std::to_string(rows[it->second].line) + ")");
      }
    } else {
      firstRow.emplace(row.typeId, rows.size());
    }
    rows.push_back(std::move(row));
  }
  if (rows.empty()) throw InputError{source.path + ": error: no scan-type rows"};
  return rows;
}

// ---- output ----

// A C++ string literal holding exactly the bytes of `text`. Bytes outside
// printable ASCII are written as three-digit octal escapes (which, unlike
// hex escapes, never swallow a following character); '?' is escaped so no
// "??x" sequence can read as a trigraph.
std::string Literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"' || c == '?') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + ((byte >> 6) & 7)),
                             static_cast<char>('0' + ((byte >> 3) & 7)), static_cast<char>('0' + (byte & 7))};
      out.append(digits, sizeof digits);
    }
  }
  out += '"';
  return out;
}

std::string StringArray(const char* name, const std::vector<const std::vector<std::string>*>& lists) {
  std::ostringstream out;
  size_t total = 0;
  for (const auto* list : lists) total += list->size();
  if (total == 0) return {};
  out << "constexpr const char* " << name << "[] = {\n";
  for (const auto* list : lists) {
    for (const std::string& s : *list) out << "    " << Literal(s) << ",\n";
  }
  out << "};\n\n";
  return out.str();
}

std::string Generate(const std::vector<GameData>& games, const std::vector<ScanTypeData>& types) {
  std::ostringstream out;
  out << "// Generated by GenerateGameTables from registry/data/games.txt and\n"
         "// registry/data/scan_types.txt. Do not edit: change the data files.\n"
         "// Included by registry/GameTable.cpp inside namespace zentrova.\n\n";

  std::vector<const std::vector<std::string>*> maskLists;
  std::vector<const std::vector<std::string>*> excludeLists;
  for (const ScanTypeData& row : types) {
    maskLists.push_back(&row.masks);
    excludeLists.push_back(&row.excludes);
  }
  out << StringArray("kScanTypeMasks", maskLists);
  out << StringArray("kScanTypeExcludes", excludeLists);

  out << "constexpr ScanTypeRow kScanTypeTable[] = {\n";
  size_t maskAt = 0;
  size_t excludeAt = 0;
  for (const ScanTypeData& row : types) {
    out << "    {" << row.typeId << "u, ";
    if (row.masks.empty()) {
      out << "nullptr, 0u, ";
    } else {
      out << "kScanTypeMasks + " << maskAt << ", " << row.masks.size() << "u, ";
    }
    if (row.excludes.empty()) {
      out << "nullptr, 0u},\n";
    } else {
      out << "kScanTypeExcludes + " << excludeAt << ", " << row.excludes.size() << "u},\n";
    }
    maskAt += row.masks.size();
    excludeAt += row.excludes.size();
  }
  out << "};\n\n";

  out << "constexpr ScanRow kGameScanRows[] = {\n";
  for (const GameData& game : games) {
    for (const ScanRowData& row : game.scans) {
      out << "    {" << row.typeId << "u, " << Literal(row.subFolder) << ", " << Literal(row.label) << ", "
          << row.recursive << "u, ";
      if (row.filter == 0) {
        out << "nullptr},\n";
      } else {
        out << "&FilterF" << row.filter << "},\n";
      }
    }
  }
  out << "};\n\n";

  out << "constexpr GameRow kGameTable[] = {\n";
  size_t scanAt = 0;
  for (const GameData& game : games) {
    out << "    {" << game.commandId << "u, " << Literal(game.iniKey) << ", " << Literal(game.title) << ", "
        << Literal(game.menuPath) << ", kGameScanRows + " << scanAt << ", " << game.scans.size() << "u},\n";
    scanAt += game.scans.size();
  }
  out << "};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: GenerateGameTables <games.txt> <scan_types.txt> <output.inc>\n";
    return 2;
  }
  try {
    const std::vector<GameData> games = ParseGames(ReadSource(argv[1]));
    const std::vector<ScanTypeData> types = ParseScanTypes(ReadSource(argv[2]));
    const std::string text = Generate(games, types);

    const std::string output = argv[3];
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::remove(output.c_str());
      std::cerr << output << ": error: cannot write the generated tables\n";
      return 1;
    }
  } catch (const InputError& e) {
    std::cerr << e.message << '\n';
    return 1;
  }
  return 0;
}
