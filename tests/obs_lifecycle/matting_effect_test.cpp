// The matting filter when its effect file is missing or does not compile: one
// create-failed line and every frame passes through unchanged.
#include "core/filter/matting_filter.h"
#include "tests/support/obs_harness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the matting filter on an effect file that is absent, broken or incomplete, and checks that
// the picture stays as it was. One helper does the work: it starts the host without the module,
// loads the module with a temporary data directory, renders a solid source bare and then filtered,
// and compares pixels and log lines. The tests differ in the effect text and the expected line.
// The log capture is made before the host starts, so messages from start-up and loading count too,
// and the sources are released before the host stops.
void expectPassThrough(const char *effectText, const char *expectedLine)
{
	QTemporaryDir data;
	ASSERT_TRUE(data.isValid());
	if (effectText) {
		QFile file(QDir(data.path()).filePath("r417_direct.effect"));
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(effectText);
	}
	testenv::LogCapture log;
	testenv::Options options;
	// Loading is left to the explicit call below, which gives the module the temporary directory
	// as its data path.
	options.loadModule = false;
	ASSERT_TRUE(testenv::start(options));
	ASSERT_NE(testenv::loadModule(R417_MODULE_SO, data.path().toUtf8().constData()), nullptr);
	testenv::registerSolidSource();

	obs_data_t *s = obs_data_create();
	obs_data_set_int(s, "color", 0xFF67AF59); // the key colour: keyed out by a working filter
	obs_data_set_int(s, "width", 32);
	obs_data_set_int(s, "height", 18);
	obs_source_t *source = obs_source_create("r417_test_solid", "solid", s, nullptr);
	obs_data_release(s);
	// Taken before the filter is attached, so it is the untouched picture that each filtered frame
	// must equal byte for byte.
	const testenv::Image plain = testenv::render(source, 32, 18);
	obs_source_t *filter = obs_source_create_private(r417::kMattingFilterId, "matte", nullptr);
	obs_source_filter_add(source, filter);
	for (int i = 0; i < 3; ++i) {
		const testenv::Image out = testenv::render(source, 32, 18);
		EXPECT_EQ(out.rgba, plain.rgba) << "frame " << i;
	}
	// Counted after three filtered frames: a filter that tried again on each frame would log three
	// lines, not one.
	EXPECT_EQ(log.count("[r417-direct] create failed"), 1);
	EXPECT_EQ(log.count(expectedLine), 1);
	EXPECT_EQ(log.count("[r417-direct] processed frames"), 0);
	r417::MattingFilterStats stats;
	ASSERT_TRUE(r417::mattingFilterStats(filter, &stats));
	EXPECT_FALSE(stats.ready);
	obs_source_filter_remove(source, filter);
	obs_source_release(filter);
	obs_source_release(source);
	testenv::stop();
}

} // namespace

TEST(MattingEffect, MissingFilePassesEveryFrameThrough)
{
	expectPassThrough(nullptr, "[r417-direct] create failed effect=0 plate=1 details=none");
}

TEST(MattingEffect, UncompilableFilePassesEveryFrameThrough)
{
	// The expected line ends at "details=", unlike in the other two tests, so whatever text
	// follows it is left open.
	expectPassThrough("uniform texture2d image;\ntechnique Initial { pass { this is not hlsl } }\n",
			  "[r417-direct] create failed effect=0 plate=1 details=");
}

TEST(MattingEffect, EffectWithoutAStagePassesEveryFrameThrough)
{
	// Compiles, but lacks the techniques and parameters the filter needs.
	expectPassThrough("uniform float4x4 ViewProj;\nuniform texture2d image;\n"
			  "sampler_state s { Filter = Linear; };\n"
			  "struct V { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
			  "V VS(V v) { V o; o.pos = mul(float4(v.pos.xyz, 1.0), ViewProj); o.uv = v.uv; return o; }\n"
			  "float4 PS(V v) : TARGET { return image.Sample(s, v.uv); }\n"
			  "technique Final { pass { vertex_shader = VS(v); pixel_shader = PS(v); } }\n",
			  "[r417-direct] create failed effect=1 plate=1 details=none");
}
