// Fuzz target for the decoder of binary PPM pictures (format 8) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatPpm)
