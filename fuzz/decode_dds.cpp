// Fuzz target for the decoder of DDS surfaces (format 9) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatDds)
