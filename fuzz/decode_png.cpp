// Fuzz target for the decoder of PNG pictures (format 5) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatPng)
