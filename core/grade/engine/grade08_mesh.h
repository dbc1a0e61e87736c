// The hue/saturation web: spokes (hues) and rings (saturations) of control nodes
// in the unit disc, their rest layout, editing, re-solving of unlocked nodes,
// resampling, evaluation, and the four colour models the web works in.
//
// Node i lies on spoke i mod mesh_hue and ring i div mesh_hue (ring 0 innermost).
// Models: 0 the legacy 12 x 4 web (scattered interpolation, never re-solved),
// 1 polar grid, 2 polar grid with the spokes of 8- and 16-spoke webs turned.
// Colour models (mesh_space): 0 HSV, 1 HSL, 2 HSY, 3 HSP; the hue is always HSV's.
#pragma once

#include "core/grade/engine/grade08_params.h"

struct grade08_evaluator;

// mesh_hue x mesh_sat when both are 1..24, else 0 (0 for null).
int grade08_mesh_node_count(const grade08_params *p);
// Rest position of node i; (0, 0) for an invalid index.
void grade08_mesh_node_home(const grade08_params *p, int i, float *x, float *y);
// Every node to rest (radius 0.55, luma 1, outer ring locked), unused slots zeroed;
// counts become 6 x 6 first when they give no nodes.
void grade08_mesh_rest_nodes(grade08_params *p);
// Model 2, then every node to rest.
void grade08_mesh_reset(grade08_params *p);
// x, y into the unit disc (not finite: 0), luma into 0..4 (not finite: 1).
void grade08_mesh_node_sanitize(grade08_mesh_node *n);
// Places node i, locks it and re-solves its spoke (not in model 0).
bool grade08_mesh_set_node(grade08_params *p, int i, float x, float y);
// Places several nodes, then re-solves each touched spoke once; true when any was placed.
bool grade08_mesh_set_nodes(grade08_params *p, const int *idx, const float *xs, const float *ys, int n);
// Re-solves every spoke (not in model 0).
void grade08_mesh_relax(grade08_params *p);
// Unlocked nodes of one spoke re-solved from its locked ones.
void grade08_mesh_relax_spoke(grade08_params *p, int spoke);
// New counts (each 6, 8, 12, 16 or 24); an edited web's bending is resampled onto
// the new nodes. False for other counts or the current counts.
bool grade08_mesh_resize(grade08_params *p, int hue, int sat);
// The web of a prepared evaluator at hue h (turns) and saturation s.
void grade08_mesh_warp(const grade08_evaluator *e, float h, float s, float *h_out, float *s_out, float *luma_out);

void grade08_rgb_to_model(int space, const float rgb[3], float *h, float *s, float *l);
void grade08_model_to_rgb(int space, float h, float s, float l, float rgb[3]);

namespace grade08_mesh {

// Turn of the spokes' rest angles for a model and spoke count.
float spokeOffset(int model, int spokes);
// The counts the setters admit for spokes and rings.
bool admittedCount(int n);

} // namespace grade08_mesh
