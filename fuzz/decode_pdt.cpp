// Fuzz target for the decoder of PDT pictures (format 91) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatPdt)
