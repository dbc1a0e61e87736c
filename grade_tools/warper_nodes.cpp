// The web page's node operations: the selection and lock buttons, the value
// rows, smoothing and the density change.
#include "grade_tools/warper_tool.h"

void Warper::modify(int) {}

void Warper::setComponent(int, double) {}

void Warper::soften(int, bool) {}

void Warper::resolution(int, bool) {}
