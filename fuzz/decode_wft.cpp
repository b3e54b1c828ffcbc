// Fuzz target for the decoder of WFT texture sets (format 72) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatWft)
