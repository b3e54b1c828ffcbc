// Fuzz target for the KingSoft SHD shadow mask decoder (format 53) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatShd)
