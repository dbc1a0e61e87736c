/*
 * Shows an editor's tool widget on the host's main preview and feeds preview input back to it.
 * attach pins the scene, source and item path, then registers two static callbacks with the host.
 * The threads meet in the fields under the mutex: draw reports viewport and canvas, and
 * refreshOverlay answers with an image stamped with that geometry, so nothing appears before a
 * first draw has been followed by a refresh. Refresh, input and hover resolve the stored path
 * again before they use its geometry, and a failed refresh or input ends the overlay through fail.
 */
#include "workspace/native_preview.h"

#include "core/host/obs_holders.h"
#include "workspace/qt_compat.h"
#include "editors/preview.h"
#include "workspace/native_preview_mapping.h"
#include "workspace/ui_theme.h"

#include <obs-frontend-api.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char *const kNoExtension = "当前 OBS 未提供主预览编辑接口，请使用配套隔离宿主。";
const char *const kNoUniqueItem = "无法唯一定位当前场景项，或来源隐藏／边界裁剪不受支持。请选中目标后重试。";
const char *const kPreviewBusy = "主预览正由另一工具使用，请先结束该工具。";
const char *const kRefreshChanged = "来源、尺寸或场景已变化，已退出预览工具。";
const char *const kInputChanged = "来源已变化，操作已取消。";
const char *const kUnmappable = "无法映射当前源坐标，操作已取消。";
const char *const kDeleteChanged = "来源或场景已变化，已退出安全区编辑。";

// Largest tool widget side; larger sources are scaled down to fit.
constexpr int kMaxToolSide = 1280;

// Checkerboard painted under the frame, so that its transparent pixels show this pattern and not
// the live preview below.
const QColor kCheckerBase(0x26, 0x26, 0x26);
const QColor kCheckerCell(0x34, 0x34, 0x39);

// Null for a null widget as well as for one of another type, so callers test the result alone.
Preview *asPreview(QWidget *widget)
{
	return dynamic_cast<Preview *>(widget);
}

void resetToolMapping(Preview *preview)
{
	preview->hostTransform = QTransform();
	preview->hostTransformInverse = QTransform();
	preview->hostViewport = QRectF();
	preview->hostTransformValid = false;
}

// Gives a new strong reference that the caller must release, or null once the source is gone.
obs_source_t *strongRef(obs_weak_source_t *weak)
{
	return weak ? obs_weak_source_get_source(weak) : nullptr;
}

// Matches Delete alone, also from the keypad: Shift+Delete leaves a modifier bit set and fails.
// The type check comes first because the cast is valid for key events only.
bool isDeleteKey(const QEvent *event)
{
	const QEvent::Type type = event->type();
	if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
		return false;
	const auto *key = static_cast<const QKeyEvent *>(event);
	return key->key() == Qt::Key_Delete && !(key->modifiers() & ~Qt::KeypadModifier);
}

} // namespace

QWidget *hostMainPreview()
{
	auto *main = static_cast<QWidget *>(obs_frontend_get_main_window());
	return main ? main->findChild<QWidget *>(QStringLiteral("preview")) : nullptr;
}

NativePreview08::NativePreview08(QObject *parent) : QObject(parent), table(lookupFrontendPreviewApi()) {}

// The overlay is ended before the texture it draws is destroyed, and libobs needs the graphics
// context for that destroy.
NativePreview08::~NativePreview08()
{
	detach();
	if (texture) {
		obs_enter_graphics();
		gs_texture_destroy(texture);
		obs_leave_graphics();
	}
}

// ---- Attachment ------------------------------------------------------------------

bool NativePreview08::isAttached() const
{
	// A handle is not enough: the host is asked on each call whether the overlay is still active.
	return table && handle && table->overlay_active(handle);
}

// The order matters: the item is resolved before prepareTool, which needs the sourceSize found
// there, and the preview is bound only after the host has accepted the overlay. A missing table or
// scene returns before any reference is taken; later failures go through fail, which releases what
// was taken.
bool NativePreview08::attach(obs_source_t *target, QWidget *toolWidget, bool interactiveInput)
{
	if (!target || !toolWidget || obs_source_removed(target))
		return false;
	// A different input mode counts as a different overlay, because the input callback is fixed at
	// registration.
	if (isAttached() && obs_weak_source_references_source(source, target) && tool && tool == toolWidget &&
	    interactive == interactiveInput)
		return true;
	detach();
	if (!table) {
		if (message) {
			const auto show = message;
			show(QString::fromUtf8(kNoExtension));
		}
		return false;
	}
	r417::SourceRef sceneSource(currentSceneSource());
	if (!sceneSource)
		return false;
	scene = obs_source_get_weak_source(sceneSource.get());
	source = obs_source_get_weak_source(target);
	tool = toolWidget;
	// The path is searched for here only; later calls walk the stored one and fail if it no longer
	// fits.
	if (!resolveSceneItem(true)) {
		sceneSource.reset();
		fail(QString::fromUtf8(kNoUniqueItem));
		return false;
	}
	prepareTool(toolWidget);
	// Without an input callback the overlay only draws. `this` comes back as the user pointer in
	// both static callbacks.
	const frontend_preview_overlay08 record{sizeof(frontend_preview_overlay08), kFrontendPreviewOverlayVersion,
						this, &NativePreview08::drawOverlay,
						interactiveInput ? &NativePreview08::forwardInput : nullptr};
	void *started = table->begin_overlay(sceneSource.get(), target, &record);
	sceneSource.reset();
	interactive = interactiveInput;
	if (!started) {
		fail(QString::fromUtf8(kPreviewBusy));
		return false;
	}
	handle = started;
	// Needs handle and interactive to be set, since both decide whether a hover cursor may be
	// shown.
	bindMainPreview();
	return true;
}

// Takes the widget out of its layout, which would otherwise go on setting its size.
void NativePreview08::prepareTool(QWidget *widget)
{
	if (Preview *preview = asPreview(widget)) {
		preview->hostInput = true;
		preview->overlayOnly = true;
		preview->fit = true;
		preview->panOffset = QPointF(0.0, 0.0);
	}
	if (QWidget *parent = widget->parentWidget())
		if (QLayout *layout = parent->layout())
			layout->removeWidget(widget);
	// Settles the font that refreshOverlay reads, even if the widget has never been shown.
	widget->ensurePolished();
	widget->setMinimumSize(0, 0);
	QSize size = sourceSize;
	// A 1920 x 1080 source gives a 1280 x 720 widget, while sourceSize keeps the full size for the
	// mapping.
	if (size.width() > kMaxToolSide || size.height() > kMaxToolSide)
		size = size.scaled(kMaxToolSide, kMaxToolSide, Qt::KeepAspectRatio);
	widget->resize(size);
}

void NativePreview08::detach()
{
	if (detaching)
		return;
	// A nested call returns at once, so the handle and the weak references are given up a single
	// time.
	detaching = true;
	// Raised before the teardown, so that input still waiting in the queue no longer matches in
	// deliverInput.
	++generation;
	// Has to run while mainPreview is still set, as that widget gets its cursor back.
	restoreCursor();
	if (mainPreview)
		mainPreview->removeEventFilter(this);
	if (tool)
		tool->removeEventFilter(this);
	if (Preview *preview = asPreview(tool))
		resetToolMapping(preview);
	mainPreview = nullptr;
	if (table && handle)
		table->end_overlay(handle);
	handle = nullptr;
	interactive = false;
	pressed = false;
	obs_weak_source_release(scene);
	obs_weak_source_release(source);
	scene = nullptr;
	source = nullptr;
	tool = nullptr;
	itemPath.clear();
	{
		// The zero canvas size keeps refreshOverlay from rendering until a new draw has reported
		// its geometry.
		std::lock_guard<std::mutex> lock(mutex);
		overlayImage = QImage();
		viewportRect = QRect();
		imageViewport = QRect();
		imageRect = QRect();
		imageCanvasSize = QSize();
		++imageGeneration;
		canvasWidth = 0;
		canvasHeight = 0;
	}
	detaching = false;
}

// This object may be gone when the call returns, so callers must leave without touching a member.
void NativePreview08::fail(const QString &text)
{
	// The callbacks may delete this object: take copies first.
	const auto endedCallback = ended;
	const auto messageCallback = message;
	detach();
	if (endedCallback)
		endedCallback();
	if (messageCallback && !text.isEmpty())
		messageCallback(text);
}

// Reads the item's current geometry into itemTransform, clipPath and sourceSize. On failure the
// first two are left empty or reset, while sourceSize keeps its last value.
bool NativePreview08::resolveSceneItem(bool rediscover)
{
	itemTransform = QTransform();
	clipPath = QPainterPath();
	r417::SourceRef sceneSource(strongRef(scene));
	r417::SourceRef target(strongRef(source));
	if (!sceneSource || !target || obs_source_removed(sceneSource.get()) || obs_source_removed(target.get()))
		return false;
	// Fails as soon as another scene is current, even if the pinned one still exists. The
	// temporary reference ends with the statement; just the pointers are compared.
	if (r417::SourceRef(currentSceneSource()).get() != sceneSource.get())
		return false;
	obs_scene_t *sceneData = obs_scene_from_source(sceneSource.get());
	if (!sceneData)
		return false;
	if (rediscover && !chooseItemPath(collectItemPaths(sceneData, target.get()), &itemPath))
		return false;
	ItemGeometry geometry;
	if (!itemPathGeometry(sceneData, itemPath, target.get(), &geometry))
		return false;
	itemTransform = geometry.transform;
	clipPath = geometry.clip;
	sourceSize = geometry.sourceSize;
	return true;
}

// mainPreview is kept for draw-only overlays too, because computeMapping takes the pixel ratio and
// widget size from it.
void NativePreview08::bindMainPreview()
{
	mainPreview = hostMainPreview();
	if (!mainPreview || !interactive)
		return;
	mainPreview->installEventFilter(this);
	if (tool)
		tool->installEventFilter(this);
	refreshHoverCursor();
}

// ---- Overlay image -----------------------------------------------------------------

bool NativePreview08::computeMapping(Preview *preview, uint32_t width, uint32_t height, const QRect &viewport,
				     QRect *visible, double *ratio, QTransform *canvasToOverlay)
{
	const double dpr = mainPreview ? mainPreview->devicePixelRatioF() : preview->devicePixelRatioF();
	// The default QSize is invalid, which tells overlayViewport not to cut the image to a widget.
	const QSize previewDevice =
		mainPreview ? QSize(qRound(mainPreview->width() * dpr), qRound(mainPreview->height() * dpr)) : QSize();
	OverlayViewport overlay;
	if (!overlayViewport(width, height, viewport, dpr, previewDevice, &overlay))
		return false;
	*visible = overlay.visible;
	*ratio = dpr;
	*canvasToOverlay = overlay.canvasToOverlay;
	const QRectF r = preview->imageRect();
	// Without a picture rectangle the tool gets no mapping, but the overlay itself is usable, so
	// the frame can still be painted.
	if (r.isNull()) {
		resetToolMapping(preview);
		return true;
	}
	const QTransform m = toolToOverlay(r, sourceSize, itemTransform, overlay.canvasToOverlay);
	bool invertible = false;
	preview->hostTransform = m;
	preview->hostTransformInverse = m.inverted(&invertible);
	preview->hostViewport = QRectF(0.0, 0.0, overlay.visible.width() / dpr, overlay.visible.height() / dpr);
	preview->hostTransformValid = invertible;
	return true;
}

// Paints in source pixels: the left factor applies first, so a point goes through the item to the
// canvas and then into the image.
void NativePreview08::paintFrame(QPainter &painter, const QImage &frame, const QTransform &canvasToOverlay) const
{
	const int w = sourceSize.width(), h = sourceSize.height();
	painter.save();
	painter.setTransform(itemTransform * canvasToOverlay);
	painter.setRenderHint(QPainter::SmoothPixmapTransform);
	painter.fillRect(QRect(0, 0, w, h), kCheckerBase);
	// Cells grow with the source but stay at 8 or more: a width of 1920 gives 30, and 320 gives 8
	// because 320 / 64 is only 5.
	const int cell = std::max(w / 64, 8);
	for (int y = 0; y < h; y += cell)
		for (int x = 0; x < w; x += cell)
			if ((x / cell + y / cell) % 2)
				painter.fillRect(QRect(x, y, cell, cell), kCheckerCell);
	painter.drawImage(QRectF(0, 0, w, h), frame);
	painter.restore();
}

bool NativePreview08::refreshOverlay(const QImage &frame, bool paintTool)
{
	if (!handle)
		return false;
	// Saved first because resolveSceneItem overwrites it. A new size ends the overlay, since the
	// tool widget was sized for the old one.
	const QSize previousSize = sourceSize;
	if (!isAttached() || !resolveSceneItem(false) || sourceSize != previousSize) {
		fail(QString::fromUtf8(kRefreshChanged));
		return false;
	}
	Preview *preview = asPreview(tool);
	if (!preview)
		return false;
	refreshHoverCursor();
	const DrawnGeometry drawn = drawnGeometry();
	if (!drawn.canvasWidth || !drawn.canvasHeight)
		return true;
	QRect visible;
	double ratio = 1.0;
	QTransform canvasToOverlay;
	if (!computeMapping(preview, drawn.canvasWidth, drawn.canvasHeight, drawn.viewport, &visible, &ratio,
			    &canvasToOverlay)) {
		// An older image must not stay up for a viewport that allows none; draw skips the null
		// image.
		std::lock_guard<std::mutex> lock(mutex);
		overlayImage = QImage();
		++imageGeneration;
		return true;
	}
	QImage image(visible.size(), QImage::Format_RGBA8888);
	if (image.isNull())
		return false;
	// Lets the painter work in the logical units of canvasToOverlay: 1920 image pixels at ratio 2
	// span 960 units.
	image.setDevicePixelRatio(ratio);
	image.fill(Qt::transparent);
	{
		// The scope finishes the painter before the image is handed over.
		QPainter painter(&image);
		painter.setClipPath(canvasToOverlay.map(clipPath), Qt::ReplaceClip);
		painter.setFont(preview->font());
		if (!frame.isNull())
			paintFrame(painter, frame, canvasToOverlay);
		if (paintTool && !preview->frame.isNull())
			preview->paintOverlay(&painter);
	}
	std::lock_guard<std::mutex> lock(mutex);
	overlayImage = image;
	// Stamped with the geometry it was rendered for, not the latest: if the host has drawn another
	// since, draw rejects the image until the next refresh.
	imageViewport = drawn.viewport;
	imageRect = visible;
	imageCanvasSize = QSize(int(drawn.canvasWidth), int(drawn.canvasHeight));
	++imageGeneration;
	return true;
}

NativePreview08::DrawnGeometry NativePreview08::drawnGeometry()
{
	// One lock for all three values, so that viewport and canvas come from the same draw.
	std::lock_guard<std::mutex> lock(mutex);
	return DrawnGeometry{viewportRect, canvasWidth, canvasHeight};
}

// ---- Graphics thread -----------------------------------------------------------------

bool NativePreview08::drawOverlay(void *user, const frontend_preview_viewport08 *viewport, int pass)
{
	if (!user || !viewport || pass != 1)
		return false;
	static_cast<NativePreview08 *>(user)->draw(*viewport);
	return false;
}

// Records the geometry even when it then draws nothing, because that is how the next
// refreshOverlay learns of a changed viewport. Until then the outdated image is left out rather
// than shown in the wrong place.
void NativePreview08::draw(const frontend_preview_viewport08 &viewport)
{
	const QRect rect(viewport.x, viewport.y, viewport.width, viewport.height);
	QImage image;
	uint64_t imageGen = 0;
	QRect placed;
	{
		std::lock_guard<std::mutex> lock(mutex);
		canvasWidth = viewport.canvas_width;
		canvasHeight = viewport.canvas_height;
		viewportRect = rect;
		if (rect != imageViewport ||
		    QSize(int(viewport.canvas_width), int(viewport.canvas_height)) != imageCanvasSize)
			return;
		// The copy shares the pixels and keeps them alive, so the upload runs without the lock
		// while the UI thread may already replace overlayImage.
		image = overlayImage;
		imageGen = imageGeneration;
		placed = imageRect;
	}
	if (image.isNull())
		return;
	const uint32_t w = uint32_t(image.width()), h = uint32_t(image.height());
	// Uploads once per image generation; later draws reuse the texture, which is created anew only
	// for another size.
	if (imageGen != uploadedGeneration) {
		if (texture && (gs_texture_get_width(texture) != w || gs_texture_get_height(texture) != h)) {
			gs_texture_destroy(texture);
			texture = nullptr;
		}
		if (texture) {
			gs_texture_set_image(texture, image.constBits(), uint32_t(image.bytesPerLine()), false);
		} else {
			const uint8_t *data = image.constBits();
			texture = gs_texture_create(w, h, GS_RGBA, 1, &data, GS_DYNAMIC);
		}
		uploadedGeneration = imageGen;
	}
	if (!texture)
		return;
	gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
	// Canvas units per preview pixel: a 1920 canvas shown 960 wide gives 2, so an image starting
	// 100 pixels into the viewport is drawn at canvas x 200. The viewport is not empty here, since
	// overlayViewport accepted it for this image.
	const float sx = float(viewport.canvas_width) / float(rect.width());
	const float sy = float(viewport.canvas_height) / float(rect.height());
	gs_blend_state_push();
	// The image has straight alpha, so its colour must be weighted by alpha here; otherwise
	// translucent parts would come out too bright.
	gs_blend_function(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA);
	gs_effect_set_texture(gs_effect_get_param_by_name(effect, "image"), texture);
	gs_matrix_push();
	gs_matrix_translate3f(float(placed.x() - rect.x()) * sx, float(placed.y() - rect.y()) * sy, 0.0f);
	gs_matrix_scale3f(sx, sy, 1.0f);
	while (gs_effect_loop(effect, "Draw"))
		gs_draw_sprite(texture, 0, w, h);
	gs_matrix_pop();
	gs_blend_state_pop();
}

// ---- Input -----------------------------------------------------------------------------

bool NativePreview08::forwardInput(void *user, const frontend_preview_input08 *event)
{
	if (!user || !event)
		return false;
	// Delivery happens after this call has returned, so the event travels by value.
	frontend_preview_input08 copy;
	std::memcpy(&copy, event, sizeof(copy));
	// mapMouse would take an unknown kind for a mouse move.
	if (copy.kind > FRONTEND_PREVIEW_END08)
		return false;
	auto *self = static_cast<NativePreview08 *>(user);
	// Read now and not in the lambda: an event taken under 7 is dropped if a detach makes it 8
	// before delivery. With self as context, Qt also discards the queued call if the object is
	// destroyed first.
	const uint64_t takenUnder = self->generation.load();
	return QMetaObject::invokeMethod(
		self, [self, copy, takenUnder] { self->deliverInput(copy, takenUnder); }, Qt::QueuedConnection);
}

void NativePreview08::deliverInput(const frontend_preview_input08 &event, uint64_t takenUnder)
{
	if (takenUnder != generation.load() || !handle)
		return;
	mapMouse(event);
}

// Maps the event's canvas point through the item path to a source pixel, then into the tool's
// picture rectangle, and sends it there as a Qt mouse event.
void NativePreview08::mapMouse(const frontend_preview_input08 &event)
{
	if (event.kind == FRONTEND_PREVIEW_END08) {
		// The empty text makes `ended` run without a message.
		fail(QString());
		return;
	}
	if (!isAttached() || !resolveSceneItem(false)) {
		fail(QString::fromUtf8(kInputChanged));
		return;
	}
	Preview *preview = asPreview(tool);
	if (!preview || preview->frame.isNull())
		return;
	r417::SourceRef sceneSource(strongRef(scene));
	r417::SourceRef target(strongRef(source));
	if (!sceneSource || !target)
		return;
	const SourcePointResult p = mapCanvasToSource(obs_scene_from_source(sceneSource.get()), itemPath.data(),
						      itemPath.size(), target.get(), event.x, event.y);
	sceneSource.reset();
	target.reset();
	if (p.status != SourcePointMapped) {
		fail(QString::fromUtf8(kUnmappable));
		return;
	}
	const bool press = event.kind == FRONTEND_PREVIEW_PRESS08;
	const bool release = event.kind == FRONTEND_PREVIEW_RELEASE08;
	const uint32_t buttonBits = FRONTEND_PREVIEW_BUTTON_LEFT08 | FRONTEND_PREVIEW_BUTTON_RIGHT08;
	// A press has to start on the visible part of the item. Moves and releases are not held to
	// this, so a drag may leave it.
	if (press && (!event.accepted || !p.inside))
		return;
	if ((press || release) && !(event.buttons & buttonBits))
		return;
	const DrawnGeometry drawn = drawnGeometry();
	// Called for its effect on the tool, whose host transforms are brought up to the last draw
	// before it sees the event; the outputs are not used.
	if (drawn.canvasWidth && drawn.canvasHeight) {
		QRect visible;
		double ratio = 1.0;
		QTransform canvasToOverlay;
		computeMapping(preview, drawn.canvasWidth, drawn.canvasHeight, drawn.viewport, &visible, &ratio,
			       &canvasToOverlay);
	}
	// A release goes through only after a delivered press, so the tool gets no unpaired one.
	if (press)
		pressed = true;
	else if (release && !pressed)
		return;
	const QRectF r = preview->imageRect();
	// Source pixel (960, 540) of 1920 x 1080 lands on (640, 360) in a 1280 x 720 rectangle at the
	// origin.
	const QPointF point(r.left() + r.width() * p.x / p.width, r.top() + r.height() * p.y / p.height);
	const QEvent::Type type = press     ? QEvent::MouseButtonPress
				  : release ? QEvent::MouseButtonRelease
					    : QEvent::MouseMove;
	const Qt::MouseButton button = !(press || release)                                 ? Qt::NoButton
				       : (event.buttons & FRONTEND_PREVIEW_BUTTON_RIGHT08) ? Qt::RightButton
											   : Qt::LeftButton;
	Qt::MouseButtons buttons;
	// Stays empty for a release, as Qt's buttons() leaves out the button just let go.
	if (!release) {
		if (event.buttons & FRONTEND_PREVIEW_BUTTON_LEFT08)
			buttons |= Qt::LeftButton;
		if (event.buttons & FRONTEND_PREVIEW_BUTTON_RIGHT08)
			buttons |= Qt::RightButton;
	}
	const Qt::KeyboardModifiers modifiers(QFlag(int(event.modifiers)));
	// The tool's handler may lead to this object's deletion, so `pressed` is touched only if it
	// still exists.
	QPointer<NativePreview08> alive(this);
	qtc::sendMouseEvent(preview, type, point, button, buttons, modifiers);
	if (alive && release)
		pressed = false;
}

// ---- Main preview events ----------------------------------------------------------------

bool NativePreview08::eventFilter(QObject *watched, QEvent *event)
{
	if (tool && watched == tool.data()) {
		if (event->type() == QEvent::CursorChange)
			refreshHoverCursor();
		return false;
	}
	if (!mainPreview || watched != mainPreview.data())
		return false;
	// Delete is kept from the host only when the tool has something to remove; otherwise the key
	// goes on to the preview.
	if (isDeleteKey(event) && interactive && isAttached() && canDelete && canDelete() && deleteSelected &&
	    handleDeleteKey(event))
		return true;
	switch (event->type()) {
	case QEvent::MouseButtonPress:
	case QEvent::MouseButtonDblClick:
	case QEvent::MouseMove:
		updateHoverCursor(qtc::eventPos(static_cast<QMouseEvent *>(event)));
		break;
	case QEvent::Enter:
		if (const auto *enter = dynamic_cast<const QEnterEvent *>(event))
			updateHoverCursor(qtc::enterPos(enter));
		else
			updateHoverCursor(QPointF(mainPreview->mapFromGlobal(QCursor::pos())));
		break;
	case QEvent::FocusOut:
	case QEvent::Leave:
	case QEvent::Hide:
	case QEvent::WindowDeactivate:
		restoreCursor();
		break;
	default:
		break;
	}
	return false;
}

// Accepts all three key events; accepting ShortcutOverride makes Qt send a key press instead of
// firing a shortcut bound to Delete. Auto-repeat is swallowed, so holding the key removes once.
bool NativePreview08::handleDeleteKey(QEvent *event)
{
	if (!isDeleteKey(event))
		return false;
	event->accept();
	if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
		if (resolveSceneItem(false)) {
			const auto remove = deleteSelected;
			remove();
		} else {
			fail(QString::fromUtf8(kDeleteChanged));
		}
	}
	return true;
}

// ---- Hover cursor ----------------------------------------------------------------------

void NativePreview08::refreshHoverCursor()
{
	// Covers changes under a resting pointer, when no mouse event brings a position.
	if (mainPreview)
		updateHoverCursor(QPointF(mainPreview->mapFromGlobal(QCursor::pos())));
}

// Has three outcomes: the eyedropper over the visible part of the item, an arrow elsewhere on the
// preview, and the host's own cursor when picking is off or the item cannot be resolved.
void NativePreview08::updateHoverCursor(QPointF position)
{
	Preview *preview = asPreview(tool);
	if (!mainPreview || !interactive || !isAttached() || !preview || !preview->pickCursor) {
		restoreCursor();
		return;
	}
	if (!mainPreview->rect().contains(position.toPoint()) || !resolveSceneItem(false)) {
		restoreCursor();
		return;
	}
	const DrawnGeometry drawn = drawnGeometry();
	const QRect &viewport = drawn.viewport;
	const uint32_t width = drawn.canvasWidth, height = drawn.canvasHeight;
	const double ratio = mainPreview->devicePixelRatioF();
	bool over = false;
	if (!preview->frame.isNull() && std::isfinite(position.x()) && std::isfinite(position.y()) &&
	    std::isfinite(ratio) && ratio > 0.0 && viewport.width() > 0 && viewport.height() > 0 && width && height) {
		// From widget position through device pixels to the canvas: at ratio 2, with a viewport at
		// x 100 and 960 wide on a 1920 canvas, x 290 gives (580 - 100) * 1920 / 960 = 960.
		const QPointF canvas((position.x() * ratio - viewport.x()) * width / viewport.width(),
				     (position.y() * ratio - viewport.y()) * height / viewport.height());
		over = std::isfinite(canvas.x()) && std::isfinite(canvas.y()) && canvas.x() >= 0.0 &&
		       canvas.x() < width && canvas.y() >= 0.0 && canvas.y() < height && clipPath.contains(canvas);
	}
	const bool wasOverridden = cursorOverridden;
	if (!cursorOverridden) {
		// Saved at the first override only; a later save would record the overlay's own cursor as
		// the host's.
		savedCursor = mainPreview->cursor();
		previewHadCursor = mainPreview->testAttribute(Qt::WA_SetCursor);
		cursorOverridden = true;
	}
	const QCursor current = mainPreview->cursor();
	if (over) {
		// Avoids setting the same cursor on each move, yet replaces a bitmap made for another
		// pixel ratio.
		const bool same = wasOverridden && current.shape() == Qt::BitmapCursor &&
				  current.pixmap().devicePixelRatio() == std::max(ratio, 1.0);
		if (!same)
			mainPreview->setCursor(eyedropperCursor(ratio));
	} else if (!wasOverridden || current.shape() != Qt::ArrowCursor) {
		mainPreview->setCursor(Qt::ArrowCursor);
	}
}

void NativePreview08::restoreCursor()
{
	if (cursorOverridden && mainPreview) {
		// A preview without a cursor of its own must go back to inheriting its parent's, which
		// setCursor would prevent.
		if (previewHadCursor)
			mainPreview->setCursor(savedCursor);
		else
			mainPreview->unsetCursor();
	}
	cursorOverridden = false;
}
