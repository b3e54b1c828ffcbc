// Fuzz target for the decoder of TGA pictures (format 2) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatTga)
