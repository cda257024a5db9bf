// Built only by the test layer_probe, which expects the compiler to say that
// it cannot find the header: a file of the DOS text layer, linked as that
// layer is, cannot find the header of the converter, two layers up.
#include "convert.h"

int LayerProbe() {
  return 0;
}
