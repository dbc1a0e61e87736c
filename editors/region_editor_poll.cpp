// RegionEditor: the 33 ms frame poll that pulls the camera picture, the matte
// and the composite from the matting filter.
#include "editors/region_editor.h"

#include "core/scene_background/scene_bg08_walk.h"
#include "editors/safety_preview13.h"
#include "workspace/native_preview.h"

#include <QComboBox>

#include <util/bmem.h>

using r417::SourceRef;

// Drives the editor's regular work: each tick applies finished settings reads, ends an overdue
// capture, pulls the pictures that are needed and shows them. fetchInputFrame feeds canvas->frame
// and moves an armed capture or a waiting pick forward, while fetchPreview fills the matte and
// composite pictures. Stamps tell a new picture from one already held. Settings reads are
// requested on one tick and taken on a later one, with a serial that discards outdated answers.
void RegionEditor::pollFrame()
{
	if (embedded ? !active : !isVisible())
		return;
	const bool overlayWanted = picking || hostToolAttached || viewNeedsOverlay();
	if (embedded && overlayWanted && !(nativePreview && nativePreview->isAttached())) {
		cancelEmbedded();
		return;
	}
	takeQueuedReads();
	if (++refreshTick >= kRefreshTicks) {
		refreshTick = 0;
		requestPeriodicRefresh();
	}
	if (!filterSource()) {
		closeForGoneFilter();
		return;
	}
	// Comes before the fetch and measures from the last restart, which each captured frame
	// repeats: the limit is 10 seconds between frames, not for the whole capture.
	if (capturing() && captureClock.isValid() && captureClock.elapsed() > 10000) {
		endCapture(QStringLiteral("采集取消：超过 10 秒未收到新的源视频帧。"));
		return;
	}

	bool sizeChanged = false;
	if (SourceRef camera = cameraSource()) {
		const uint32_t w = obs_source_get_width(camera.get());
		const uint32_t h = obs_source_get_height(camera.get());
		// A camera now at 1280x720 with a 1920x1080 frame on the canvas forces a fetch even in
		// another view; a size of 0 is ignored.
		sizeChanged = w && h && QSize(int(w), int(h)) != canvas->frame.size();
	}
	const bool pickWaits = picking && !regionDrawing;
	const bool wanted = pickWaits || capturing() || (!embedded && regionDrawing) ||
			    viewCombo->currentIndex() == 0 || canvas->frame.isNull() || sizeChanged;
	// A frozen pick frame must stay until the click, or the sampled pixel would differ from the
	// one shown.
	if (wanted && !(pickWaits && pickFrameFrozen) && !canvas->rectDragging)
		fetchInputFrame();

	if (!pickWaits)
		fetchPreview();

	if (++effectTick >= kEffectTicks) {
		effectTick = 0;
		requestEffectRefresh();
	}
	showFrame();
	if (embedded && overlayWanted)
		refreshHostOverlay();
}

void RegionEditor::requestPeriodicRefresh()
{
	// One read at a time, and none while the user edits, whose values a refresh could overwrite.
	if (tearingDown || editingNow() || refreshRead.pending())
		return;
	SourceRef filter = filterSource();
	if (!filter)
		return;
	std::vector<SourceRef> sources;
	sources.push_back(std::move(filter));
	refreshRead.request(std::move(sources), refreshSerial);
}

void RegionEditor::requestEffectRefresh()
{
	if (tearingDown || !effectKindCombo || effectRead.pending())
		return;
	SourceRef filter = filterSource();
	if (!filter)
		return;
	// The scene as walked between renders; none yet: the next tick.
	const scene_bg08_walk *walked = sceneWalk.latest();
	if (!walked) {
		// pollFrame has just reset the tick to 0; one below the limit makes the very next poll try
		// again.
		effectTick = kEffectTicks - 1;
		return;
	}
	const scene_bg08_walk_scope scope(walked);
	SourceRef camera = cameraSource();
	// A model built without settings names the sources whose settings it reads.
	std::vector<SourceRef> sources;
	// This pass only collects sources: the callback takes a reference to each and returns no
	// settings.
	scene_bg08_build_model(camera.get(), filter.get(), [&sources](const std::vector<obs_source_t *> &wanted) {
		for (obs_source_t *source : wanted)
			sources.emplace_back(obs_source_get_ref(source));
		return std::vector<obs_data_t *>();
	});
	// Moved only now, as the model call above still needs the filter.
	sources.push_back(std::move(filter));
	effectRead.request(std::move(sources), effectSerial);
}

void RegionEditor::takeQueuedReads()
{
	QueuedSettingsRead::Result read;
	// take comes first in the condition, so an outdated result is removed too and does not block
	// the next request.
	if (refreshRead.take(&read) && read.tag == refreshSerial && !tearingDown && !editingNow() &&
	    !read.snapshots.empty())
		refreshWith(read.snapshots.front().get(), false);
	if (effectRead.take(&read) && read.tag == effectSerial && !tearingDown) {
		// Against the walk the read was asked with, or a newer one.
		const scene_bg08_walk *walked = sceneWalk.latest();
		const scene_bg08_walk_scope scope(walked);
		if (walked)
			refreshEffectBackground(&read);
	}
}

void RegionEditor::fetchInputFrame()
{
	SourceRef filter = filterSource();
	if (!filter || !frameAccess.inputSnapshot)
		return;
	uint8_t *pixels = nullptr;
	uint32_t w = 0, h = 0;
	uint64_t stamp = 0;
	if (!frameAccess.inputSnapshot(filter.get(), &pixels, &w, &h, frameStamp, &stamp))
		pixels = nullptr;
	// A known stamp is accepted only while the canvas has no frame at all.
	const bool usable = pixels && w >= 1 && h >= 1 && w <= kMaxFrameSide && h <= kMaxFrameSide &&
			    (stamp != frameStamp || canvas->frame.isNull());
	if (!usable) {
		bfree(pixels);
		return;
	}
	// wrapHostPixels takes over the buffer; it is freed here only on the paths before this call.
	QImage image = wrapHostPixels(pixels, w, h, QImage::Format_RGBX8888);
	if (image.isNull())
		return;
	// Stored only after the image was made, so a frame that failed is asked for again.
	frameStamp = stamp;
	const QSize previous = canvas->frame.size();
	canvas->frame = image;
	// Whether the plate fits depends on the frame's size, so the pages are refreshed.
	if (image.size() != previous)
		refresh(false, false);
	if (captureArmed) {
		captureArmed = false;
		captureRunning = true;
	}
	if (captureRunning) {
		// Restarted before captureStep, which may end the capture or hand it to the writer.
		captureClock.restart();
		captureStep();
	}
	if (picking && !regionDrawing && !capturing()) {
		pickFrameFrozen = true;
		pickFrameWaiting = false;
		updateInteractionState();
		setStatus(embedded ? QStringLiteral("点击 OBS 主预览中的背景取色，或点击取消退出。")
				   : QStringLiteral("点击右侧视频背景取色，或点击取消退出。"));
	}
}

void RegionEditor::fetchPreview()
{
	const int view = viewCombo->currentIndex();
	if ((view != 1 && view != 2) || (embedded && !viewNeedsOverlay()) || !frameAccess.preview)
		return;
	SourceRef filter = filterSource();
	if (!filter)
		return;
	SourceRef source;
	// The matte asks for step 0 and the composite for step 2, but in group mode the composite is
	// step 0 of the tool's filter or of the overall target.
	uint32_t step = view == 1 ? 0 : 2;
	if (view == 2 && groupMode) {
		step = 0;
		if (toolPreviewKind >= 0) {
			source = std::move(filter);
		} else {
			SourceRef camera = cameraSource();
			if (!camera || !frameAccess.overallTarget)
				return;
			RegionFrameAccess::Target target = frameAccess.overallTarget(camera.get(), filter.get());
			if (target.uuid != compositeSourceUuid) {
				// Another target must not show the former one's picture, nor compare stamps with
				// it.
				compositeSourceUuid = target.uuid;
				compositePicture = QImage();
				compositeStamp = 0;
			}
			source = std::move(target.source);
		}
	} else {
		source = std::move(filter);
	}
	if (!source)
		return;
	const bool zoomed = !canvas->fit;
	// Stamps say nothing about step or zoom, so a change of either clears them to get a new
	// picture.
	if (int(step) != previewStep || zoomed != previewZoomed) {
		matteStamp = 0;
		compositeStamp = 0;
		previewStep = int(step);
		previewZoomed = zoomed;
	}
	QImage &picture = view == 1 ? mattePicture : compositePicture;
	uint64_t &viewStamp = view == 1 ? matteStamp : compositeStamp;
	if (picture.isNull())
		viewStamp = 0;
	uint8_t *pixels = nullptr;
	uint32_t w = 0, h = 0;
	uint64_t stamp = viewStamp;
	if (!frameAccess.preview(source.get(), step, zoomed, &pixels, &w, &h, &stamp))
		pixels = nullptr;
	// No pixels leaves the last picture on show.
	if (!pixels || !w || !h) {
		bfree(pixels);
		return;
	}
	QImage image = wrapHostPixels(pixels, w, h, QImage::Format_RGBA8888);
	if (image.isNull())
		return;
	viewStamp = stamp;
	picture = image;
}

void RegionEditor::refreshHostOverlay()
{
	const QImage image = (picking || viewNeedsOverlay()) ? canvas->displayImage : QImage();
	nativePreview->refreshOverlay(image, hostToolAttached);
}

bool RegionEditor::viewNeedsOverlay() const
{
	const int view = viewCombo->currentIndex();
	// The composite, view 2, needs an overlay only while a tool preview is chosen.
	return view == 0 || view == 1 || toolPreviewKind >= 0;
}
