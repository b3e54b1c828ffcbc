// Fuzz target for the decoder of GIF pictures (format 3) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatGif)
