// Fuzz target for the decoder of JPEG pictures (format 4) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatJpeg)
