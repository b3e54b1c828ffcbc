// Fuzz target for the KingSoft ASF sprite decoder (format 52) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatAsf)
