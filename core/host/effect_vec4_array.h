// Float4 array parameters on every graphics back end. libobs' OpenGL effect
// translation compiles no array uniforms, so an effect declares such a
// parameter either as an array (Direct3D) or as one float4 per element, named
// after the array with the element's index appended ("region08_masks0" …
// "region08_masks7"). The binder sets whichever form the effect has.
#pragma once

#include <obs.h>

#include <cstddef>

namespace r417 {

// True when the effect has the array or its first element.
bool effectHasVec4Array(gs_effect_t *effect, const char *name);

// Sets `count` float4 values (4 × count floats, tightly packed) into the array
// parameter `name`: the whole block when the effect declares the array, else
// each element parameter "name<i>" that exists. Returns the number of elements
// set (0 when the effect has neither form).
size_t effectSetVec4Array(gs_effect_t *effect, const char *name, const float *values, size_t count);

// The same for a raw block of `size` bytes (whole float4 values), in the form
// the region binders take.
void effectSetVec4Block(gs_effect_t *effect, const char *name, const void *data, size_t size);

} // namespace r417
