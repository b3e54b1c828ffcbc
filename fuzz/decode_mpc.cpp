// Fuzz target for the KingSoft MPC sprite decoder (format 51) (see FuzzDecoder.h for what is checked).
#include "fuzz/FuzzDecoder.h"

ZENTROVA_FUZZ_DECODERS(kFormatMpc)
