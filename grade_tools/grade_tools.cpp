// The entry functions through which the grade editor reaches its tool pages.
#include "grade_tools/grade_tools.h"

#include "grade_tools/curves_tool.h"
#include "grade_tools/tool_base.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_tool.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <vector>

QWidget *createCurvesTool08(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent)
{
	// The factories and the setters guard against null differently: here params is tested, while
	// below dynamic_cast yields null both for a null widget and for one of another class, so one
	// test covers both cases.
	if (!params)
		return nullptr;
	return new Curves(params, callbacks, parent);
}

QWidget *createWarperTool08(grade08_params *params, const GradeToolCallbacks08 &callbacks, QWidget *parent)
{
	if (!params)
		return nullptr;
	return new Warper(params, callbacks, parent);
}

void cancelToolInteraction08(QWidget *tool)
{
	if (auto *base = dynamic_cast<ToolBase *>(tool))
		base->cancel();
}

void resetCurvesTool08(QWidget *tool)
{
	if (auto *curves = dynamic_cast<Curves *>(tool))
		curves->reset();
}

void resetWarperTool08(QWidget *tool)
{
	if (auto *warper = dynamic_cast<Warper *>(tool))
		warper->reset();
}

void setToolPickChecked08(QWidget *tool, bool on)
{
	auto *base = dynamic_cast<ToolBase *>(tool);
	if (!base || !base->pickButton)
		return;
	const QSignalBlocker block(base->pickButton);
	base->pickButton->setChecked(on);
}

bool pickCurvesColor08(QWidget *tool, const float rgb[3])
{
	auto *curves = dynamic_cast<Curves *>(tool);
	if (!curves || !rgb)
		return false;
	return curves->pickColor(rgb);
}

bool pickWarperColor08(QWidget *tool, const float rgb[3])
{
	auto *warper = dynamic_cast<Warper *>(tool);
	if (!warper || !rgb)
		return false;
	return warper->pickColor(rgb);
}

void setToolSampleImage08(QWidget *tool, const uint8_t *rgba, uint32_t width, uint32_t height, uint32_t stride)
{
	auto *base = dynamic_cast<ToolBase *>(tool);
	// The row length is computed in 64 bits because 4 * width can wrap in 32: a width of
	// 1073741824 would give 0 and let a stride that is too short pass.
	if (!base || !rgba || width == 0 || height == 0 || uint64_t(stride) < 4 * uint64_t(width))
		return;
	const double cells = double(width) * double(height) / 4096.0;
	// For 1920×1080 the quotient is 506.25, its root 22.5 and the step 23, which gives 47 rows of
	// 84 points, 3948 samples. A frame of 4096 pixels or fewer gets step 1.
	const uint64_t step = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(std::sqrt(cells))));
	std::vector<ToolSample08> samples;
	samples.reserve(size_t(((height + step - 1) / step) * ((width + step - 1) / step)));
	for (uint64_t y = 0; y < height; y += step) {
		const uint8_t *row = rgba + y * stride;
		for (uint64_t x = 0; x < width; x += step) {
			const uint8_t *px = row + 4 * x;
			if (px[3] > 8)
				samples.push_back({px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f});
		}
	}
	// Called even when no pixel was kept, so the web page then clears the dots of the frame
	// before.
	base->setSamples(samples);
}
