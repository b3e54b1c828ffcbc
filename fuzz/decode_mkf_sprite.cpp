// Fuzz target for the decoder of the DOS game's run-length sprites (format 11) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatMkfSprite)
