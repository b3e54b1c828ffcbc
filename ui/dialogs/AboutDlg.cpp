/*
 * Builds the about dialog from an AboutLinks value: an icon at the top left beside a column
 * holding the title, the author line and four hyperlink labels, with a right-aligned OK button
 * below. Each link label shows a short text but targets the full address. The feedback and forum
 * links display only the site part of their address. A leading "mailto:" on the email value is
 * removed for display and added again for the link target.
 */
#include "ui/dialogs/AboutDlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/Tr.h"

namespace zentrova::ui {
namespace {

// A hyperlink label: the caption, then the address as a link. `shown` is
// the text of the link, `target` what opening it visits.
QLabel* Link(QWidget* parent, const QString& caption, const QString& shown, const QString& target) {
  // Every piece is HTML-escaped before it is joined, so a caption or address containing "<" or "&"
  // shows as text instead of markup. TextBrowserInteraction together with setOpenExternalLinks
  // lets a click open the target outside the program.
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  label->setOpenExternalLinks(true);
  label->setText(caption.toHtmlEscaped() + QStringLiteral(" <a href=\"") + target.toHtmlEscaped() +
                 QStringLiteral("\">") + shown.toHtmlEscaped() + QStringLiteral("</a>"));
  return label;
}

// The site part of a web address ("https://host/path" -> "https://host/"),
// shown for the feedback and forum links that open a page on that site.
QString SiteOf(const QString& address) {
  int scheme = address.indexOf(QStringLiteral("://"));
  int slash = address.indexOf(QLatin1Char('/'), scheme < 0 ? 0 : scheme + 3);
  return slash < 0 ? address : address.left(slash + 1);
}

}  // namespace

CAboutDlg::CAboutDlg(const AboutLinks& links, QWidget* parent) : QDialog(parent) {
  setWindowTitle(ZTr("关于 Zentrova"));

  auto* icon = new QLabel(this);
  QIcon programIcon = QApplication::windowIcon();
  // Falls back to a standard style icon when the application has none set, so the label is not
  // left with an empty pixmap.
  if (programIcon.isNull()) programIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
  icon->setPixmap(programIcon.pixmap(32, 32));

  auto* title = new QLabel(ZTr("Zentrova 3.0 beta (Build 719) by Ostrel"), this);
  title->setObjectName("static1000");
  auto* author = new QLabel(ZTr("Created by Ostrel"), this);

  QString mail = links.email;
  // Removes the seven characters of "mailto:" so the shown text is the bare address; the link
  // built below puts the prefix back.
  if (mail.startsWith(QStringLiteral("mailto:"))) mail = mail.mid(7);

  auto* text = new QVBoxLayout;
  text->addWidget(title);
  text->addWidget(author);
  QLabel* download = Link(this, ZTr("Download:"), links.download, links.download);
  download->setObjectName("linkDownload");
  QLabel* feedback = Link(this, ZTr("Feedback:"), SiteOf(links.feedback), links.feedback);
  feedback->setObjectName("linkFeedback");
  // With an empty caption the label starts with the separating space and then shows only the
  // shortened forum address.
  QLabel* forum = Link(this, QString(), SiteOf(links.forum), links.forum);
  forum->setObjectName("linkForum");
  QLabel* email = Link(this, ZTr("Email:"), mail, QStringLiteral("mailto:") + mail);
  email->setObjectName("linkEmail");
  text->addWidget(download);
  text->addWidget(feedback);
  text->addWidget(forum);
  text->addWidget(email);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(text, 1);

  auto* ok = new QPushButton(ZTr("确定"), this);
  ok->setObjectName("button1");
  ok->setDefault(true);
  // OK only closes the dialog, because the dialog has nothing to write back.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ok);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(bottom);
}

}  // namespace zentrova::ui
