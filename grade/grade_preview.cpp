// The grade editor's live preview and its eyedropper: polling the
// composition's preview images on the preview timer, the standalone zoom row,
// the overlay on the host's main preview (embedded), and turning a click on
// the live picture into a colour for the HSL page or the tools.
#include "grade/grade_preview.h"

#include "core/filter/matting_filter_access.h"
#include "core/grade/engine/grade08_hsl.h"
#include "core/host/module_log.h"
#include "core/host/obs_holders.h"
#include "core/scene_background/scene_bg08_worker.h"
#include "editors/mask_services.h"
#include "grade/grade_editor.h"
#include "grade/grade_sampling.h"
#include "grade_tools/grade_tools.h"
#include "workspace/native_preview.h"
#include "workspace/ui_theme.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <functional>
#include <memory>

using r417::SourceRef;

namespace {

constexpr const char *kStatusPickOn = "在 OBS 主预览左键采样；Esc 退出吸管。 ";
constexpr const char *kStatusPickOff = "已退出吸管。";
constexpr const char *kStatusOutsideBackground = "请在背景画面范围内采样。";
constexpr const char *kStatusTransparent = "此处为透明区域，请选择有颜色的画面。";
constexpr const char *kStatusNoHue = "此颜色没有可采集的色相，或采样颜色已满。";
constexpr const char *kStatusSampled = "已采集颜色，可继续左键采集。";
constexpr const char *kStatusPointChosen = "已选择采样颜色对应的控制点。";
constexpr const char *kFitText = "适应";

constexpr int64_t kSampleIntervalMs = 250;
constexpr int64_t kPrewarmIntervalMs = 33;
// 50 ms in nanoseconds, the unit of os_gettime_ns and of the frame stamps compared with it.
constexpr uint64_t kPrewarmFreshNs = 50000000ull;
constexpr int64_t kRateLogMs = 5000;

} // namespace

QImage grade_preview_adopt_frame(uint8_t *pixels, uint32_t width, uint32_t height)
{
	if (!pixels)
		return {};
	// Ownership has already passed to this function, so a refused buffer must be freed here. The
	// side limit also keeps width × 4 at 65536 or less, well inside int.
	if (!gradeSampling::frameSizeAccepted(width, height)) {
		bfree(pixels);
		return {};
	}
	QImage image(
		pixels, int(width), int(height), int(width * 4), QImage::Format_RGBA8888, [](void *p) { bfree(p); },
		pixels);
	// A null image does not hold the buffer, so its cleanup function cannot be relied on to free
	// it.
	if (image.isNull())
		bfree(pixels);
	return image;
}

// ---- Surfaces ------------------------------------------------------------------

void GradeEditor::zoomPreview(double factor)
{
	// A factor of 0 means fit to the window, and the label then shows the fit text instead of a
	// percentage.
	if (preview)
		mask_preview_set_zoom(preview, factor);
	updateZoomLabel();
}

void GradeEditor::updateZoomLabel()
{
	if (!zoomLabel)
		return;
	const int percent = gradeSampling::zoomPercent(mask_preview_zoom(preview));
	zoomLabel->setText(percent > 0 ? QString::number(percent) + QStringLiteral("%") : QString::fromUtf8(kFitText));
}

// The preview timer, the zoom row (standalone), the pick callback of the live
// picture and, embedded, the overlay on the host's main preview with the mask
// panel's eyedropper.
void GradeEditor::wirePreviewControls()
{
	previewTimer.setTimerType(Qt::PreciseTimer);
	// About 30 ticks a second when embedded, where no picture is copied for display, and about 60
	// standalone.
	previewTimer.setInterval(embedded ? 33 : 16);
	QObject::connect(&previewTimer, &QTimer::timeout, this, [this] { previewTick(); });
	// The order must match zoomButtons: fit, zoom out, zoom in, show or hide the tool panel.
	const std::function<void()> zoomActions[4] = {
		[this] { zoomPreview(0.0); },
		[this] { zoomPreview(gradeSampling::zoomStep(mask_preview_zoom(preview), false)); },
		[this] { zoomPreview(gradeSampling::zoomStep(mask_preview_zoom(preview), true)); },
		[this] {
			if (toolPanel)
				toolPanel->setHidden(!toolPanel->isHidden());
		},
	};
	for (int i = 0; i < 4; ++i)
		if (zoomButtons[i])
			QObject::connect(zoomButtons[i], &QPushButton::clicked, this, zoomActions[i]);
	if (preview)
		mask_preview_set_pick_callback(preview, [this](QPointF point) { pickFromBackground(point); });
}

bool GradeEditor::attachNativePreview()
{
	if (!embedded || !active || !nativePreview || !preview || !targetAvailable())
		return false;
	// Only the camera comes with a reference to release here; a scene-linked source belongs to its
	// binding. cam lives to the end of the function, so the pointer stays valid through attach.
	SourceRef cam(sceneLinked ? nullptr : camera());
	obs_source_t *source = sceneLinked ? targetBindings[target].target_source.get() : cam.get();
	if (!source)
		return false;
	return nativePreview->attach(source, preview, true);
}

// ---- Polling -------------------------------------------------------------------

void GradeEditor::previewTick()
{
	// A tick runs in a fixed order: checks that the target is alive, geometry, display frame,
	// prewarm, sample frame, overlay, log. Later steps rely on src, st and viewRect from the
	// earlier ones.
	if (closed || (embedded && !active))
		return;
	SourceRef filter(grade_live_source(weakFilter()));
	if (!filter) {
		onSourceRemoved();
		return;
	}
	const int64_t now = clock.elapsed();
	// Embedded picking takes its clicks through the overlay on the host's preview. Once that is
	// detached no click can arrive, so the interaction ends instead of waiting.
	if (embedded && (pickerMode != 0 || nativeMaskPick) && !(nativePreview && nativePreview->isAttached())) {
		stopInteraction();
		return;
	}

	// Scene-linked, each target is the grade of its own source (slot 0); the
	// binding is held for the tick, which may rebuild the bindings.
	std::shared_ptr<obs_source_t> bound;
	// Without scene linking one filter holds all three targets, and the target number picks the
	// slot.
	obs_source_t *src = filter.get();
	uint32_t st = uint32_t(target);
	// The clicked point belonged to the picture of a binding that no longer holds, so the click is
	// dropped rather than applied to whatever the refresh puts there.
	if (samplePending && sceneLinked && !targetBindingValid()) {
		refreshTargets(true);
		samplePending = false;
		return;
	}
	if (sceneLinked) {
		bound = targetBindings[target].filter;
		src = bound.get();
		st = 0;
		if (!src)
			return;
	}
	if (obs_source_removed(src))
		return;

	uint32_t frameWidth = 0, frameHeight = 0;
	float gx = 0.f, gy = 0.f, gw = 1.f, gh = 1.f;
	if (direct_filter_get_composition_geometry(src, &frameWidth, &frameHeight, &gx, &gy, &gw, &gh)) {
		// viewRect is in fractions of the frame. Only the background of an unlinked filter covers
		// part of it; every other target fills 0..1 both ways. If the geometry call fails, the
		// previous rectangle stays.
		viewRect = (!sceneLinked && target == kGradeBackground) ? QRectF(gx, gy, gw, gh) : QRectF(0, 0, 1, 1);
		if (preview)
			mask_preview_set_source_size(preview,
						     QSize(int(std::min(frameWidth, gradeSampling::kMaxFrameSide)),
							   int(std::min(frameHeight, gradeSampling::kMaxFrameSide))));
	}

	if (embedded) {
		// The hidden preview is only the overlay's tool surface.
		if (preview) {
			QImage surface(1, 1, QImage::Format_RGBA8888);
			surface.fill(Qt::transparent);
			mask_preview_set_frame(preview, surface, viewRect, nativeMaskPick);
		}
	} else {
		uint8_t *pixels = nullptr;
		uint32_t w = 0, h = 0;
		if (direct_filter_get_composition_preview(src, st, 0, st, false, &pixels, &w, &h, &frameStamp)) {
			QImage image = grade_preview_adopt_frame(pixels, w, h);
			// frame changes only when a usable copy arrives, so a tick without one leaves the last
			// picture up and is not counted in the logged rate.
			if (!image.isNull()) {
				frame = image;
				if (preview)
					mask_preview_set_frame(preview, frame, viewRect,
							       currentModule() == kGradeModuleMask);
				++framesSinceLog;
			}
		}
	}

	// Keeps a background or group that is off air rendering for its preview.
	if (!embedded && sceneLinked && showingOwner && (target == kGradeBackground || target == kGradeOverall) &&
	    now - lastPrewarmMs >= kPrewarmIntervalMs &&
	    (frameStamp == 0 || os_gettime_ns() - frameStamp > kPrewarmFreshNs)) {
		lastPrewarmMs = now;
		scene_bg08_prewarm_source(showingOwner);
	}

	// Idle sampling runs every 250 ms and pauses during an edit. A pending click overrides both
	// conditions, so it is answered as soon as a frame can be had.
	if (wantSamples && (samplePending || (!editing && now - lastSampleMs >= kSampleIntervalMs))) {
		uint8_t *pixels = nullptr;
		uint32_t w = 0, h = 0;
		if (direct_filter_get_composition_preview(src, st, 1, st, samplePending, &pixels, &w, &h,
							  &sampleStamp)) {
			QImage image = grade_preview_adopt_frame(pixels, w, h);
			if (!image.isNull()) {
				sampleFrame = image;
				lastSampleMs = now;
				// The curves and warper tools get every new sample image, not only those that
				// answer a click.
				if (currentModule() == kGradeModuleCurves)
					feedToolSample(curvesTool);
				else if (currentModule() == kGradeModuleWarper)
					feedToolSample(warperTool);
				sampleColorAt();
				// Sampling can apply an edit or refresh the targets, and the editor may be closed
				// afterwards; the rest of the tick must not run then.
				if (closed)
					return;
			}
		}
	}

	if (embedded && nativePreview) {
		// The overlay gets the sample picture only for the colour picker; mask picking alone
		// passes a null image. With neither active it is detached here, on the next tick after
		// picking ends.
		if (pickerMode != 0 || nativeMaskPick)
			nativePreview->refreshOverlay(pickerMode != 0 ? sampleFrame : QImage(), nativeMaskPick);
		else
			nativePreview->detach();
	}

	updateZoomLabel();

	if (now - lastFpsLogMs >= kRateLogMs) {
		// The elapsed time is at least 5000 ms here, so the division is sound: 150 frames in 5000
		// ms log as 30.00.
		const double fps = double(framesSinceLog) * 1000.0 / double(now - lastFpsLogMs);
		r417_log_grade_preview(LOG_DEBUG, "fps=%.2f picker=%d target=%d", fps, pickerMode, target);
		lastFpsLogMs = now;
		framesSinceLog = 0;
	}
}

// ---- Eyedropper ----------------------------------------------------------------

void GradeEditor::syncPickButtons()
{
	if (hslPickButton) {
		// Blocks signals so that a check state set by code does not look like a user's toggle. The
		// earlier blocking state is put back, not simply cleared.
		const bool blocked = hslPickButton->blockSignals(true);
		hslPickButton->setChecked(pickerMode == kGradeModuleHsl);
		hslPickButton->blockSignals(blocked);
	}
	setToolPickChecked08(curvesTool, pickerMode == kGradeModuleCurves);
	setToolPickChecked08(warperTool, pickerMode == kGradeModuleWarper);
}

void GradeEditor::feedToolSample(QWidget *tool)
{
	// The tool receives bare bytes without a format, so only RGBA8888 may pass.
	if (tool && !sampleFrame.isNull() && sampleFrame.format() == QImage::Format_RGBA8888)
		setToolSampleImage08(tool, sampleFrame.constBits(), uint32_t(sampleFrame.width()),
				     uint32_t(sampleFrame.height()), uint32_t(sampleFrame.bytesPerLine()));
}

bool GradeEditor::pickToolColor(int mode, const float rgb[3])
{
	if (mode == kGradeModuleCurves)
		return pickCurvesColor08(curvesTool, rgb);
	if (mode == kGradeModuleWarper)
		return pickWarperColor08(warperTool, rgb);
	return false;
}

// Works as a toggle: asking for the mode that is already on, or for an unknown one, turns the
// picker off.
void GradeEditor::setPicking(int mode)
{
	syncFromSource(false);
	if (closed || !targetAvailable())
		return;
	// Read before stopInteraction, so that the toggle test below sees the mode that was on when
	// the request came.
	const int prev = pickerMode;
	stopInteraction();
	const bool known = mode == kGradeModuleHsl || mode == kGradeModuleCurves || mode == kGradeModuleWarper;
	if (embedded && known && prev != mode && !attachNativePreview()) {
		// The clicked button may already show as checked, so a failed attach must set the buttons
		// back to the real mode.
		syncPickButtons();
		return;
	}
	pickerMode = (prev == mode || !known) ? 0 : mode;
	syncPickButtons();
	if (maskPanel)
		mask_panel_set_picking(maskPanel, pickerMode != 0);
	// Curves and warper need sample images even with the picker off.
	wantSamples = pickerMode != 0 || currentModule() == kGradeModuleCurves || currentModule() == kGradeModuleWarper;
	// Puts the last sample more than 250 ms back even when the clock reads 0, so the next tick is
	// due at once.
	lastSampleMs = -1000;
	sampleFrame = QImage();
	sampleStamp = 0;
	setStatus(QString::fromUtf8(pickerMode != 0 ? kStatusPickOn : kStatusPickOff));
}

void GradeEditor::cancelInteraction()
{
	const bool picking = pickerMode != 0;
	stopInteraction();
	if (picking && !closed)
		setStatus(QString::fromUtf8(kStatusPickOff));
}

void GradeEditor::pickFromBackground(QPointF point)
{
	if (sceneLinked && !targetBindingValid()) {
		refreshTargets(true);
		return;
	}
	if (pickerMode == 0 || !targetAvailable() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
		return;
	// The colour is read on a later tick; this key lets sampleColorAt tell whether the binding
	// still stands for the object that was clicked.
	sampleObjectUuid = sceneLinked ? targetBindings[target].identity_key : std::string();
	// With viewRect covering x 0.25..0.75, a click at x = 0.1 is refused and leaves no sample
	// pending.
	if (target == kGradeBackground && !viewRect.contains(point)) {
		setStatus(QString::fromUtf8(kStatusOutsideBackground));
		return;
	}
	samplePending = true;
	// Only a frame stamped at or after this moment may answer the click; an earlier one could show
	// a different picture.
	sampleStampWanted = os_gettime_ns();
	samplePoint = point;
	samplePickerMode = pickerMode;
	sampleTarget = target;
	wantSamples = true;
	lastSampleMs = -1000;
	sampleFrame = QImage();
}

void GradeEditor::sampleColorAt()
{
	if (samplePending && sceneLinked &&
	    (!targetBindingValid() || targetBindings[target].identity_key != sampleObjectUuid)) {
		samplePending = false;
		refreshTargets(true);
		return;
	}
	// A frame older than the click leaves samplePending set, so the following ticks fetch again
	// until a new enough one arrives.
	if (!samplePending || sampleFrame.isNull() || sampleStamp < sampleStampWanted ||
	    samplePickerMode != pickerMode || sampleTarget != target)
		return;
	samplePending = false;
	const QImage rgba = sampleFrame.format() == QImage::Format_RGBA8888
				    ? sampleFrame
				    : sampleFrame.convertToFormat(QImage::Format_RGBA8888);
	float colour[3] = {};
	if (!gradeSampling::averageAt(rgba.constBits(), rgba.width(), rgba.height(), int(rgba.bytesPerLine()),
				      samplePoint.x(), samplePoint.y(), colour)) {
		// The picker stays on, so the user can click another spot straight away.
		setStatus(QString::fromUtf8(kStatusTransparent));
		return;
	}
	if (pickerMode == kGradeModuleHsl) {
		// Opens the edit before the band search, which is handed params by address.
		beginEdit();
		const int band = grade08_hsl_band_from_color(&params, colour);
		if (band < 0) {
			showAppliedStatus();
			// Set after showAppliedStatus so that this message is the one left showing.
			setStatus(QString::fromUtf8(kStatusNoHue));
			return;
		}
		// Must be set before refreshControls, which then shows the band just sampled. The HSL
		// picker stays on for further clicks.
		hslBand = band;
		// A refused write keeps the apply path's own message.
		const bool applied = apply(true);
		showAppliedStatus();
		refreshControls();
		if (applied && !closed)
			setStatus(QString::fromUtf8(kStatusSampled));
		return;
	}
	if (!pickToolColor(pickerMode, colour))
		return;
	// Unlike HSL, a tool takes one colour and the picker then ends. When the tool refuses the
	// colour, the return above keeps it on.
	pickerMode = 0;
	syncPickButtons();
	if (maskPanel)
		mask_panel_set_picking(maskPanel, false);
	setStatus(QString::fromUtf8(kStatusPointChosen));
}
