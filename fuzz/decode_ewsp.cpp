// Fuzz target for the decoder of EWSP sprite containers (format 19) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatEwsp)
