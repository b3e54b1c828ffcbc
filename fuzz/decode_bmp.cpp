// Fuzz target for the decoder of BMP files (format 0) and headerless bitmaps (format 10) (see FuzzDecoder.h for what is
// checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatBmp, kFormatDib)
