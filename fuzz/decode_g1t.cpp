// Fuzz target for the decoder of G1T texture sets (format 76) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatG1t)
