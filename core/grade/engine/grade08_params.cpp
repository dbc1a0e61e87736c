/*
 * Resets the whole grade record, tests whether it changes anything, and fills in presets. The
 * reset zero-fills the record, then sets switches and counts and hands curves, web and grids to
 * their own reset functions. The identity test goes module by module, skips those switched off and
 * stops at the first effect it finds. Presets start from a reset record.
 */
#include "core/grade/engine/grade08_params.h"

#include "core/grade/engine/grade08_curve_math.h"
#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"

#include <cmath>
#include <cstring>

namespace {

void flatCrossCurve(grade08_curve &c)
{
	std::memset(&c, 0, sizeof(c));
	c.count = 2;
	c.point[0] = {0.f, 0.5f};
	c.point[1] = {1.f, 0.5f};
}

bool customBandActive(const grade08_params *p, int j)
{
	// Mirrors grade08_hsl_normalize_custom, which drops such a band and clamps values to the same
	// limits, so an unnormalised record is judged by what would remain.
	if (!std::isfinite(p->hsl_custom_center[j]))
		return false;
	auto value = [](float v, float limit) {
		return std::isfinite(v) ? grade08_math::clampf(v, -limit, limit) : 0.f;
	};
	const int band = GRADE08_FIXED_BANDS + j;
	return value(p->hue[band], 60.f) != 0.f || value(p->sat[band], 100.f) != 0.f ||
	       value(p->lum[band], 100.f) != 0.f;
}

bool webEdited(const grade08_params *p)
{
	const int n = grade08_mesh_node_count(p);
	for (int i = 0; i < n; ++i) {
		float rx, ry;
		grade08_mesh_node_home(p, i, &rx, &ry);
		const grade08_mesh_node &node = p->mesh[i];
		// The negated tests make a NaN position count as edited. Radius and lock state are not
		// compared.
		if (!(std::fabs(node.x - rx) <= 1e-6f) || !(std::fabs(node.y - ry) <= 1e-6f) || node.luma != 1.f)
			return true;
	}
	return false;
}

} // namespace

void grade08_params_reset(grade08_params *p)
{
	if (!p)
		return;
	// Clears the padding bytes too, on which bytewise comparison depends.
	std::memset(p, 0, sizeof(*p));
	p->enabled = 1;
	p->hsl_enabled = 1;
	p->curves_enabled = 1;
	p->mesh_enabled = 1;
	grade08_curves_reset(p);
	for (int k = GRADE08_PERIODIC_CROSS_CURVES; k < GRADE08_CROSS_CURVES; ++k)
		flatCrossCurve(p->secondary[k]);
	p->mesh_hue = 6;
	p->mesh_sat = 6;
	p->mesh_link = 1;
	p->mesh_space = 0;
	grade08_mesh_reset(p);
	p->cl_cols = 6;
	p->cl_rows = 6;
	p->cl_enabled = 1;
	p->cl_link = 1;
	p->cl_angle = 0.f;
	grade08_cl_reset(p);
}

bool grade08_params_is_identity(const grade08_params *p)
{
	if (!p || !p->enabled)
		return true;
	const float basics[] = {p->exposure, p->temperature, p->tint, p->contrast, p->saturation};
	for (float v : basics)
		if (!(v == 0.f))
			return false;
	if (p->hsl_enabled) {
		for (int b = 0; b < GRADE08_FIXED_BANDS; ++b)
			if (p->hue[b] != 0.f || p->sat[b] != 0.f || p->lum[b] != 0.f)
				return false;
		const int custom = p->hsl_custom_count < 0
					   ? 0
					   : (p->hsl_custom_count > GRADE08_CUSTOM_BANDS ? GRADE08_CUSTOM_BANDS
											 : p->hsl_custom_count);
		for (int j = 0; j < custom; ++j)
			if (customBandActive(p, j))
				return false;
	}
	if (p->curves_enabled) {
		for (int k = 0; k < GRADE08_TONE_CURVES; ++k) {
			// A non-finite intensity counts as full, while at 0 the curve's shape no longer
			// matters.
			const float s = std::isfinite(p->curve_intensity[k])
						? grade08_math::clamp01(p->curve_intensity[k])
						: 1.f;
			if (s > 0.f && !grade08_curve_is_neutral(&p->curve[k], false, false))
				return false;
		}
		for (const grade08_soft_clip &s : p->soft_clip)
			if (grade08_soft_clip_active(&s))
				return false;
		for (int k = 0; k < GRADE08_CROSS_CURVES; ++k)
			if (!grade08_curve_is_neutral(&p->secondary[k], true, k < GRADE08_PERIODIC_CROSS_CURVES))
				return false;
	}
	// The grids are looked at only while the web is enabled, so switching it off also rules them
	// out.
	if (!p->mesh_enabled)
		return true;
	if (webEdited(p))
		return false;
	if (!p->cl_enabled)
		return true;
	return !grade08_grid::layerEdited(p, 0) && !grade08_grid::layerEdited(p, 1);
}

void grade08_params_apply_preset(grade08_params *p, int preset)
{
	if (!p)
		return;
	grade08_params_reset(p);
	switch (preset) {
	case 1:
		p->temperature = 8.f;
		p->contrast = 5.f;
		p->saturation = 5.f;
		break;
	case 2:
		p->temperature = -8.f;
		p->tint = 2.f;
		p->saturation = -8.f;
		break;
	case 3: {
		grade08_curve &c = p->curve[0];
		// A mirrored S around 0.5: 0.22 drops to 0.17 and 0.78 rises to 0.83, while the ends and
		// the middle stay put.
		const grade08_point points[] = {{0.f, 0.f}, {0.22f, 0.17f}, {0.5f, 0.5f}, {0.78f, 0.83f}, {1.f, 1.f}};
		c.count = 5;
		for (int k = 0; k < 5; ++k)
			c.point[k] = points[k];
		break;
	}
	case 4:
		p->saturation = -100.f;
		break;
	default:
		break;
	}
}
