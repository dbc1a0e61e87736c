// The grade evaluator: a grade08_params record prepared once into everything that
// can be worked out in advance, then used to run any number of colours through
// the grade. Stages, in order: A basic and HSL, B cross curves, C the warper (web,
// then grids), D tone curves and soft clip. A prepared evaluator is never written
// again, so any number of threads may evaluate with it at once.
//
// Stages whose flags are off are skipped, and so are curves that change nothing
// (a neutral cross curve gives 0.5, a neutral tone curve or one at strength 0
// leaves the channel alone).
//
// The evaluator is large (about 100 KB); prefer grade08_evaluator_create over a
// local variable on a small thread stack.
#pragma once

#include "core/grade/engine/grade08_color.h"
#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_params.h"

namespace grade08_prepared {

constexpr int kSegments = GRADE08_CURVE_POINTS;

enum CurveMode : uint8_t {
	kPass = 0, // not evaluated: tone curves return x, cross curves 0.5
	kSmooth = 1,
	kBezier = 2,
	kConstant = 3, // periodic curve of one point
};

struct Curve {
	int32_t count;
	uint8_t mode;
	uint8_t periodic;
	uint8_t active; // the stage applies the curve: not neutral (tone curves: and strength above 0)
	uint8_t pad_;
	float strength; // tone curves: clamped strength
	float x[GRADE08_CURVE_POINTS];
	float y[GRADE08_CURVE_POINTS];
	float span[kSegments];       // smooth: width of each segment
	float spanSlope0[kSegments]; // smooth: span times the slope at the segment's start
	float spanSlope1[kSegments]; // smooth: span times the slope at the segment's end
	grade08_math::Segment segment[kSegments];
	grade08_math::FastSegment fast[kSegments];
};

} // namespace grade08_prepared

struct grade08_evaluator {
	grade08_params params; // copy of the record, custom bands normalised
	uint8_t bypass;
	uint8_t hsl_active;
	uint8_t hsl_custom_active;
	uint8_t tone_active;
	uint8_t cross_active;
	uint8_t mesh_edited;
	uint8_t grid_edited[2];
	float cl_cos;
	float cl_sin;
	float cl_extent_u;
	float cl_extent_v;
	int32_t mesh_nodes;
	float exposure_gain;
	float white_balance[3];
	float contrast_gain;
	float rest_x[GRADE08_MESH_NODES];
	float rest_y[GRADE08_MESH_NODES];
	float delta_x[GRADE08_MESH_NODES];
	float delta_y[GRADE08_MESH_NODES];
	float delta_luma[GRADE08_MESH_NODES];

	// Worked out in advance for the stages.
	grade08_color::BasicGains gains;
	uint8_t web_active;         // stage C runs the web
	uint8_t grid_active;        // stage C runs the grids
	uint8_t legacy_web;         // model 0 with 12 x 4 nodes
	float mesh_offset;          // turn of the spokes' rest angles
	float basic_lattice[3][33]; // stage A steps 1-3 per channel at the inputs k / 32
	float grid_dx[2][GRADE08_CL_NODES];
	float grid_dy[2][GRADE08_CL_NODES];
	grade08_prepared::Curve tone[GRADE08_TONE_CURVES];
	grade08_prepared::Curve cross[GRADE08_CROSS_CURVES];
	grade08_math::SoftClip clip[3];
};

void grade08_evaluator_prepare(grade08_evaluator *e, const grade08_params *p);
// Allocates and prepares; null when p is null or memory runs out.
grade08_evaluator *grade08_evaluator_create(const grade08_params *p);
void grade08_evaluator_free(grade08_evaluator *e);

// The full grade of one colour; e null or bypass: out = in.
void grade08_grade_color_prepared(const grade08_evaluator *e, const float in[3], float out[3]);
// Stages A and B: the colour as it enters the warper; false when an argument is
// null. A bypassed grade changes nothing, so the colour comes back as it went in.
bool grade08_eval_color_prepared(const grade08_evaluator *e, const float in[3], float out[3]);
bool grade08_eval_color(const grade08_params *p, const float in[3], float out[3]);
// The value that curve `stage` sees for this colour: stage 0 the tone curves
// (channel 0 luma, 1..3 R, G, B after the master curve), 1..6 the cross curves;
// false for a null argument, a stage outside 0..6 or a channel outside 0..3.
// Bypassed grades are probed on the unchanged colour.
bool grade08_probe_prepared(const grade08_evaluator *e, const float in[3], int stage, int channel, float *value);
bool grade08_probe(const grade08_params *p, const float in[3], int stage, int channel, float *value);

namespace grade08_prepared {

// A prepared curve evaluates exactly like grade08_curve_eval (tone) and
// grade08_cross_curve_eval (cross); kPass curves give x and 0.5.
float toneValue(const Curve &c, float x);
float crossValue(const Curve &c, float x);
void prepareCurve(Curve &c, const grade08_curve *curve, bool periodic);
// A tone curve with its strength: v moved towards the curve's value; v itself
// when the curve is not active.
float toneStep(const Curve &c, float v);

// The stages on their own, for the tools and the tests.
void stageA(const grade08_evaluator *e, const float in[3], float out[3]);
// Stage A from its saturation step on, for a colour already through steps 1-3
// (e->basic_lattice holds those of the lattice inputs k / 32).
void stageAFromBasic(const grade08_evaluator *e, const float basic[3], float out[3]);
void stageB(const grade08_evaluator *e, float rgb[3]);
void stageWeb(const grade08_evaluator *e, float rgb[3]);
void stageGrid(const grade08_evaluator *e, float rgb[3]);
void stageD(const grade08_evaluator *e, float rgb[3]);

} // namespace grade08_prepared
