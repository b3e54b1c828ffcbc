// Fuzz target for the KingSoft SPR sprite decoder (format 54) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatSpr)
