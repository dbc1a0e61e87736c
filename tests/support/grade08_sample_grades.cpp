/*
 * Produces grading records at four levels: untouched defaults, a few basic values, a fixed grade
 * that also touches bands, curves, mesh and grid, and a random one. heavyGrade() builds on
 * basicGrade(), which builds on resetGrade(), so a constant changed in one shows up in those above
 * it; randomGrade() starts from the defaults. Curve points, mesh positions and added bands go
 * through the grade08_* operations, while plain values are written straight into the record.
 */
#include "tests/support/grade08_sample_grades.h"

#include "core/grade/engine/grade08_curves.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/grade/engine/grade08_mesh.h"

#include <initializer_list>
#include <vector>

namespace grade08_samples {

std::unique_ptr<grade08_params> resetGrade()
{
	auto p = std::make_unique<grade08_params>();
	grade08_params_reset(p.get());
	return p;
}

std::unique_ptr<grade08_params> basicGrade()
{
	auto p = resetGrade();
	p->exposure = 0.35f;
	p->temperature = 14.f;
	p->tint = -6.f;
	p->contrast = 18.f;
	p->saturation = 12.f;
	return p;
}

namespace {

void bezierToneCurve(grade08_curve *c, std::initializer_list<grade08_point> inner)
{
	for (const grade08_point &pt : inner)
		grade08_curve_insert_point(c, pt.x, pt.y, false);
	// The inner points go in first because both handles are placed relative to point[1], which
	// must already be the intended one. If that point is (0.25, 0.2), the targets are (0.33, 0.25)
	// and (0.20, 0.12).
	grade08_curve_set_bezier(c, true, false);
	grade08_curve_move_handle(c, 1, false, c->point[1].x + 0.08f, c->point[1].y + 0.05f, false);
	grade08_curve_move_handle(c, 1, true, c->point[1].x - 0.05f, c->point[1].y - 0.08f, false);
}

} // namespace

std::unique_ptr<grade08_params> heavyGrade()
{
	auto p = basicGrade();
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		// Multiplying and wrapping gives the bands scattered but repeatable values: hue falls in
		// -11..11, sat in -20..20 and lum in -8..8. Band 1 gets -4, -7 and -3.
		p->hue[b] = static_cast<float>((b * 7) % 23) - 11.f;
		p->sat[b] = static_cast<float>((b * 13) % 41) - 20.f;
		p->lum[b] = static_cast<float>((b * 5) % 17) - 8.f;
	}
	for (float hue : {0.04f, 0.27f, 0.55f, 0.81f}) {
		const int band = grade08_hsl_add_band(p.get(), hue);
		// The returned index is used directly, so the record must have room for all four added
		// bands.
		p->hue[band] = 9.f;
		p->sat[band] = -15.f;
		p->lum[band] = 6.f;
	}
	bezierToneCurve(&p->curve[0], {{0.25f, 0.2f}, {0.5f, 0.52f}, {0.75f, 0.8f}});
	bezierToneCurve(&p->curve[1], {{0.3f, 0.33f}, {0.7f, 0.68f}});
	bezierToneCurve(&p->curve[2], {{0.4f, 0.38f}, {0.8f, 0.82f}});
	bezierToneCurve(&p->curve[3], {{0.2f, 0.24f}, {0.6f, 0.58f}});
	p->curve_intensity[0] = 0.9f;
	p->curve_intensity[2] = 0.75f;
	for (int k = 0; k < 3; ++k)
		p->soft_clip[k] = {0.02f, 0.97f, 0.4f, 0.5f};
	for (int k = 0; k < GRADE08_PERIODIC_CROSS_CURVES; ++k) {
		grade08_curve *c = &p->secondary[k];
		// The first two points move by 0.1 per curve, so the curves differ: k = 1 asks for 0.15
		// and 0.45, with the other two still at 0.62 and 0.88.
		grade08_curve_insert_point(c, 0.05f + 0.1f * k, 0.56f, true);
		grade08_curve_insert_point(c, 0.35f + 0.1f * k, 0.45f, true);
		grade08_curve_insert_point(c, 0.62f, 0.53f, true);
		grade08_curve_insert_point(c, 0.88f, 0.5f, true);
	}
	for (int k = GRADE08_PERIODIC_CROSS_CURVES; k < GRADE08_CROSS_CURVES; ++k) {
		grade08_curve *c = &p->secondary[k];
		grade08_curve_insert_point(c, 0.3f, 0.56f, false);
		grade08_curve_insert_point(c, 0.7f, 0.46f, false);
	}
	// Node indices depend on the mesh size, so the resize must come before the nodes are moved.
	grade08_mesh_resize(p.get(), 12, 12);
	for (int i : {14, 40, 77, 101}) {
		float x, y;
		grade08_mesh_node_home(p.get(), i, &x, &y);
		// The target is worked out from the node's home position: a home of (0.5, 0.4) gives
		// (0.58, 0.36).
		grade08_mesh_set_node(p.get(), i, x * 1.1f + 0.03f, y * 0.95f - 0.02f);
	}
	p->mesh[50].luma = 1.15f;
	grade08_mesh_relax(p.get());
	grade08_cl_set_node(p.get(), 0, 14, 0.47f, 0.44f);
	grade08_cl_set_node(p.get(), 1, 21, 0.62f, 0.57f);
	p->cl_angle = 25.f;
	return p;
}

// A record built only through the grading operations, from a random sequence of edits.
std::unique_ptr<grade08_params> randomGrade(std::mt19937 &rng)
{
	// Draws advance the caller's generator, so adding, removing or reordering one changes the
	// values after it for a given seed. The order of draws inside one argument list is left to the
	// compiler, which ties a seed's result to the toolchain.
	std::uniform_real_distribution<float> unit(0.f, 1.f);
	auto in = [&](float lo, float hi) {
		return lo + (hi - lo) * unit(rng);
	};
	auto chance = [&](float p) {
		return unit(rng) < p;
	};
	auto p = resetGrade();
	p->enabled = chance(0.9f);
	p->hsl_enabled = chance(0.8f);
	p->curves_enabled = chance(0.8f);
	p->mesh_enabled = chance(0.8f);
	p->exposure = in(-5.f, 5.f);
	p->temperature = in(-100.f, 100.f);
	p->tint = in(-100.f, 100.f);
	p->contrast = in(-100.f, 100.f);
	p->saturation = in(-100.f, 100.f);
	for (int b = 0; b < GRADE08_FIXED_BANDS; ++b) {
		p->hue[b] = in(-60.f, 60.f);
		p->sat[b] = in(-100.f, 100.f);
		p->lum[b] = in(-100.f, 100.f);
	}
	for (int k = static_cast<int>(in(0.f, 10.f)); k > 0; --k) {
		const int band = chance(0.5f)
					 ? grade08_hsl_add_band(p.get(), in(-1.f, 2.f))
					 : grade08_hsl_band_from_color(
						   p.get(), std::vector<float>{unit(rng), unit(rng), unit(rng)}.data());
		// A negative index means no band was obtained; writing with it would land outside the
		// arrays.
		if (band >= 0) {
			p->hue[band] = in(-60.f, 60.f);
			p->sat[band] = in(-100.f, 100.f);
		}
		if (chance(0.1f))
			grade08_hsl_remove_band(p.get(), 8);
	}
	p->soft_clip_link = chance(0.5f);
	// A random draw would hardly ever hit exactly 1, so that value gets its own 30 percent.
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		p->curve_intensity[k] = chance(0.3f) ? 1.f : unit(rng);
	for (grade08_soft_clip &s : p->soft_clip) {
		if (chance(0.5f))
			continue;
		s.low = in(0.f, 0.4f);
		// Drawn from low upwards, so low never exceeds high: low = 0.3 leaves 0.3 to 1 for high.
		s.high = in(s.low, 1.f);
		s.low_soft = unit(rng);
		s.high_soft = unit(rng);
	}
	auto editCurve = [&](grade08_curve *c, bool periodic) {
		for (int k = static_cast<int>(in(0.f, 14.f)); k > 0; --k) {
			const float x = in(-0.5f, 1.5f), y = in(-0.2f, 1.2f);
			// Insertion takes two of the six equal shares, removal one, so curves tend to gain
			// points. Positions outside 0..1 and indices that may not exist are passed on as they
			// are, for the operations to deal with.
			switch (static_cast<int>(in(0.f, 6.f))) {
			case 0:
			case 1:
				grade08_curve_insert_point(c, x, y, periodic);
				break;
			case 2:
				grade08_curve_move_point(c, static_cast<int>(in(0.f, 12.f)), x, y, periodic);
				break;
			case 3:
				grade08_curve_move_handle(c, static_cast<int>(in(0.f, 12.f)), chance(0.5f), x, y,
							  periodic);
				break;
			case 4:
				grade08_curve_remove_point(c, static_cast<int>(in(0.f, 12.f)), periodic);
				break;
			default:
				grade08_curve_set_bezier(c, chance(0.7f), periodic);
				break;
			}
		}
	};
	for (int k = 0; k < GRADE08_TONE_CURVES; ++k)
		editCurve(&p->curve[k], false);
	for (int k = 0; k < GRADE08_CROSS_CURVES; ++k)
		editCurve(&p->secondary[k], k < GRADE08_PERIODIC_CROSS_CURVES);

	const int counts[] = {6, 8, 12, 16, 24};
	// The 4.99 bound truncates to 4 at most, the last index of counts; 5.99 does the same for the
	// six grid counts below.
	if (chance(0.5f))
		grade08_mesh_resize(p.get(), counts[static_cast<int>(in(0.f, 4.99f))],
				    counts[static_cast<int>(in(0.f, 4.99f))]);
	// Indices run from 0 to 599 whatever size the mesh has at this point.
	for (int k = static_cast<int>(in(0.f, 6.f)); k > 0; --k)
		grade08_mesh_set_node(p.get(), static_cast<int>(in(0.f, 600.f)), in(-1.3f, 1.3f), in(-1.3f, 1.3f));
	if (chance(0.3f)) {
		const int idx[] = {1, 5, 9};
		const float xs[] = {unit(rng), -unit(rng), 0.2f}, ys[] = {unit(rng), 0.1f, -unit(rng)};
		grade08_mesh_set_nodes(p.get(), idx, xs, ys, 3);
	}
	// This second resize can meet a mesh whose nodes have already been moved, which the first one
	// cannot.
	if (chance(0.3f))
		grade08_mesh_resize(p.get(), counts[static_cast<int>(in(0.f, 4.99f))],
				    counts[static_cast<int>(in(0.f, 4.99f))]);
	p->mesh_space = static_cast<int>(in(0.f, 3.99f));
	p->mesh_link = chance(0.5f);

	const int gridCounts[] = {4, 6, 8, 12, 16, 24};
	if (chance(0.5f))
		grade08_cl_resize(p.get(), gridCounts[static_cast<int>(in(0.f, 5.99f))],
				  gridCounts[static_cast<int>(in(0.f, 5.99f))]);
	for (int k = static_cast<int>(in(0.f, 4.f)); k > 0; --k)
		grade08_cl_set_node(p.get(), chance(0.5f) ? 0 : 1, static_cast<int>(in(0.f, 40.f)), in(-0.2f, 1.2f),
				    in(-0.2f, 1.2f));
	if (chance(0.3f))
		grade08_cl_resize(p.get(), gridCounts[static_cast<int>(in(0.f, 5.99f))],
				  gridCounts[static_cast<int>(in(0.f, 5.99f))]);
	p->cl_enabled = chance(0.7f);
	p->cl_link = chance(0.5f);
	p->cl_angle = in(-3600.f, 3600.f);
	return p;
}

} // namespace grade08_samples
