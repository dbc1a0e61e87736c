// The web canvas: the view mapping, the cached colour field, the lattice
// drawing, the frame samples, the eyedropper and the node model of the page.
#include "grade_tools/warper_tool.h"

#include "core/grade/engine/grade08_evaluator.h"
#include "core/grade/engine/grade08_grid.h"
#include "core/grade/engine/grade08_mesh.h"
#include "grade_tools/tool_widgets.h"
#include "grade_tools/warper_view.h"
#include "workspace/ui_theme.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSin120 = 0.866025404;
constexpr double kWebScale = 0.46;
constexpr double kFieldBrightness = 0.58;

const QColor kLineColour(0x96, 0x96, 0x9c);
const QColor kNodeLight(0xdd, 0xdd, 0xdf);
const QColor kNodeDark(0x13, 0x13, 0x15);
const QColor kFixedFill(0x18, 0x18, 0x1c);
const QColor kFieldBackground(0x20, 0x20, 0x25);

int fieldChannel(float c)
{
	// Not a number counts as black.
	const float v = c > 0.0f ? std::min(c, 1.0f) : 0.0f;
	// Full white gives 0.58 * 255 = 147.9, stored as 147, so the field stays darker than the light
	// nodes drawn over it.
	return static_cast<int>(v * kFieldBrightness * 255.0);
}

bool finitePoint(QPointF p)
{
	return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

// View mapping.

QRectF Warper::plotRect(int g) const
{
	return plotRectFor(canvas->size(), page, g);
}

QPointF Warper::nodeToScreen(double x, double y, int g) const
{
	return warper08::nodeToScreen(plotRect(g), page, zoom, {x, y});
}

std::pair<double, double> Warper::screenToNode(QPointF p, int g) const
{
	const QPointF n = warper08::screenToNode(plotRect(g), page, zoom, p);
	return {n.x(), n.y()};
}

// Node model.

warper08::Lattice Warper::lattice(int layer) const
{
	// Layer 0 or 1 names a grid; another value means the grid being edited.
	return {params, page, layer == 0 || layer == 1 ? layer : grid};
}

int Warper::nodeCount() const
{
	return lattice().count();
}

int Warper::columnCount() const
{
	return page == 1 ? params->cl_cols : params->mesh_hue;
}

int Warper::ringCount() const
{
	return page == 1 ? params->cl_rows : params->mesh_sat;
}

bool Warper::isLocked(int i) const
{
	return lattice().isLocked(i);
}

QPointF Warper::nodePosition(int i, int layer) const
{
	return lattice(layer).position(i);
}

QPointF Warper::restPosition(int i) const
{
	return lattice().rest(i);
}

// Colour field.

struct WarperFieldJob {
	// The generation whose result is wanted; any other build stops early.
	std::atomic<unsigned> wanted{0};
	// Guards finished, image and receiver. wanted is atomic instead, so that a build can poll it
	// without taking the lock.
	std::mutex mutex;
	std::condition_variable finishedChanged;
	unsigned finished = 0; // generation of image
	QImage image;
	// The page a finished build is handed to; cleared under mutex when the
	// page goes, so that no hand-back is posted to it afterwards. Its posted
	// events die with it.
	Warper *receiver = nullptr;
};

namespace {

QThreadPool &fieldPool()
{
	// Its destructor waits for the builds, so none outlives the module.
	static QThreadPool pool;
	static const bool configured = [] {
		pool.setMaxThreadCount(2);
		pool.setExpiryTimeout(5000);
		return true;
	}();
	(void)configured;
	return pool;
}

// Decides whether a shown or running field can be kept. An input that renderField() reads but this
// leaves out would let an outdated picture stay on screen.
bool sameKey(const WarperFieldInputs &a, const WarperFieldInputs &b)
{
	// The angle by its bits, so that one that is not a number still matches itself.
	return a.size == b.size && a.ratio == b.ratio && a.page == b.page && a.space == b.space &&
	       std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0 && a.zoom == b.zoom;
}

} // namespace

QRectF Warper::plotRectFor(QSize size, int page, int g)
{
	return warper08::plotRect(QRectF(QPointF(0, 0), QSizeF(size)), page, g);
}

// Copies what the build needs on the UI thread, so the worker reads neither params nor the canvas.
WarperFieldInputs Warper::fieldInputs() const
{
	WarperFieldInputs in;
	in.size = canvas->size();
	in.ratio = canvas->devicePixelRatioF();
	in.page = page;
	in.space = params->mesh_space;
	in.angle = params->cl_angle;
	in.zoom = zoom;
	return in;
}

// Runs on a pool thread and works from its arguments alone. A null generation means the build
// cannot be stopped. The result is null when it was stopped or when the image could not be
// allocated.
QImage Warper::renderField(const WarperFieldInputs &in, const std::atomic<unsigned> *generation, unsigned wanted)
{
	const double ratio = in.ratio;
	const QSize size = in.size;
	const double zoom = in.zoom;
	const int w = static_cast<int>(size.width() * ratio);
	const int h = static_cast<int>(size.height() * ratio);
	// An empty canvas still gets an image of at least one pixel, so a null image keeps its meaning
	// of failure.
	QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
	if (image.isNull())
		return image; // out of memory
	image.setDevicePixelRatio(ratio);
	image.fill(kFieldBackground);
	const QRectF rects[2] = {plotRectFor(size, in.page, 0), plotRectFor(size, in.page, 1)};
	const int half = size.width() / 2;
	const grade08_grid::Axes axes = grade08_grid::axes(in.angle);
	const bool grids = in.page == 1;

	// What depends on the column only: its grid, whether it lies inside that
	// grid's plot, and its horizontal node coordinate (u on the grids, the
	// offset from the centre in web radii on the web); likewise per row.
	struct Column {
		int g;
		bool inside;
		double coord;
	};
	std::vector<Column> columns(size_t(std::max(w, 0)));
	for (int px = 0; px < w; ++px) {
		// Samples the pixel's centre in logical units: at ratio 2, pixel 101 lies at 50.75.
		const double x = (px + 0.5) / ratio;
		const int g = grids && x > half ? 1 : 0;
		const QRectF &r = rects[g];
		// On the web, a 400×300 plot at zoom 1 has a radius of 138, so a pixel 69 to the right of
		// the centre gets coord 0.5. The colours sit under the nodes only while this agrees with
		// the mapping of warper08::nodeToScreen().
		const double radius = std::min(r.width(), r.height()) * kWebScale * zoom;
		// On a grid, zoom narrows the visible span about 0.5: at zoom 2 the plot's edges are at
		// 0.25 and 0.75.
		const double coord = grids ? (x - r.center().x()) / (r.width() * zoom) + 0.5
					   : (x - r.center().x()) / radius;
		columns[size_t(px)] = {g, x >= r.left() && x <= r.right(), coord};
	}
	for (int py = 0; py < h; ++py) {
		// Checked once per row, so an outdated build ends soon. Relaxed order is enough, since the
		// value only decides whether to go on.
		if (generation && generation->load(std::memory_order_relaxed) != wanted)
			return QImage();
		const double y = (py + 0.5) / ratio;
		auto *line = reinterpret_cast<QRgb *>(image.scanLine(py));
		double rowCoord[2];
		bool rowInside[2];
		for (int g = 0; g < 2; ++g) {
			const QRectF &r = rects[g];
			const double radius = std::min(r.width(), r.height()) * kWebScale * zoom;
			// Screen y grows downwards while node y grows upwards, hence the reversed signs.
			rowCoord[g] = grids ? 0.5 - (y - r.center().y()) / (r.height() * zoom)
					    : (r.center().y() - y) / radius;
			rowInside[g] = y >= r.top() && y <= r.bottom();
		}
		for (int px = 0; px < w; ++px) {
			const Column &column = columns[size_t(px)];
			if (!column.inside || !rowInside[column.g])
				continue;
			float rgb[3] = {0, 0, 0};
			if (grids) {
				const double u = column.coord;
				const double v = rowCoord[column.g];
				// With a zoom below 1 the plot reaches past the grid; those pixels keep the
				// background.
				if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)
					continue;
				const float a = static_cast<float>(u);
				// Each grid shows a slice of the colour space: the left one varies the first
				// coordinate with the second held at 0.5, the right one the reverse.
				if (column.g == 0)
					grade08_grid::toRgb(axes, a, 0.5f, static_cast<float>(v), rgb);
				else
					grade08_grid::toRgb(axes, 0.5f, a, static_cast<float>(v), rgb);
			} else {
				const double dx = column.coord;
				const double dy = rowCoord[0];
				// Turns the screen offset back by 120 degrees, so hue 0 lies up and to the left.
				// Straight up (0, 1) becomes (0.866, -0.5), an angle of -30 degrees, and the floor
				// step below turns its -0.083 into hue 0.917.
				const double x = kSin120 * dy - 0.5 * dx;
				const double y = -kSin120 * dx - 0.5 * dy;
				// Past the web's rim the saturation stays at 1, so the colours run on into the
				// corners of the plot.
				const double s = std::min(std::sqrt(x * x + y * y), 1.0);
				double hue = std::atan2(y, x) / kTwoPi;
				hue -= std::floor(hue);
				grade08_model_to_rgb(in.space, static_cast<float>(hue), static_cast<float>(s), 0.48f,
						     rgb);
			}
			line[px] = qRgb(fieldChannel(rgb[0]), fieldChannel(rgb[1]), fieldChannel(rgb[2]));
		}
	}
	return image;
}

void Warper::stopField()
{
	if (pendingGeneration == 0)
		return;
	// The running build sees another number at its next row and gives up; if it is past its last
	// row, the check before publishing discards it. A nonzero pendingGeneration implies that
	// fieldJob exists.
	fieldJob->wanted.fetch_add(1);
	pendingGeneration = 0;
}

void Warper::dropPreviewImage()
{
	// On a second drop before the new field arrives previewImage is already null, and the test
	// keeps lastField from being lost.
	if (!previewImage.isNull())
		lastField = previewImage;
	previewImage = QImage();
	stopField(); // the build in flight is for old inputs
	canvas->update();
}

void Warper::buildPreviewImage()
{
	const WarperFieldInputs in = fieldInputs();
	if (!previewImage.isNull()) {
		// A shown field has no build in flight.
		if (sameKey(in, previewInputs))
			return;
		lastField = previewImage;
		previewImage = QImage();
	}
	// Each paint comes through here; without this test a repaint during a build would restart it.
	if (pendingGeneration != 0 && sameKey(in, pendingInputs))
		return;

	if (!fieldJob) {
		fieldJob = std::make_shared<WarperFieldJob>();
		fieldJob->receiver = this;
	}
	// fetch_add returns the old number, hence the + 1. Raising it also stops the build before this
	// one.
	unsigned generation = fieldJob->wanted.fetch_add(1) + 1;
	// After 4294967295 the counter wraps to 0, which stands for no pending build, so 1 is taken
	// instead.
	if (generation == 0)
		generation = fieldJob->wanted.fetch_add(1) + 1;
	pendingGeneration = generation;
	pendingInputs = in;

	// The task holds the job only; it never touches the page.
	std::shared_ptr<WarperFieldJob> job = fieldJob;
	fieldPool().start([job, in, generation] {
		QImage image;
		// An exception must not leave the pool's thread. One thrown for lack of memory, as by the
		// columns vector, ends as a null image and takes the plain-field path below.
		try {
			image = renderField(in, &job->wanted, generation);
		} catch (...) {
			image = QImage();
		}
		{
			const std::lock_guard<std::mutex> lock(job->mutex);
			// A build stopped early leaves here with its null image, so a null image further down
			// means a failed build.
			if (job->wanted.load() != generation)
				return; // inputs changed meanwhile
			if (image.isNull()) {
				// No memory for the field: a plain one, so that nothing waits or retries.
				image = QImage(1, 1, QImage::Format_RGB32);
				image.fill(kFieldBackground);
			}
			job->finished = generation;
			job->image = std::move(image);
			// Posted while the mutex is held, so detachField() cannot clear the receiver between
			// this test and the post. The queued call runs installField() on the page's own
			// thread.
			if (Warper *page = job->receiver)
				QMetaObject::invokeMethod(
					page, [page] { page->installField(); }, Qt::QueuedConnection);
		}
		job->finishedChanged.notify_all();
	});
}

void Warper::detachField()
{
	stopField();
	if (!fieldJob)
		return;
	// Waits for a build that is just publishing. The job itself lives on through the task's shared
	// pointer until that task ends.
	const std::lock_guard<std::mutex> lock(fieldJob->mutex);
	fieldJob->receiver = nullptr;
}

void Warper::installField()
{
	// The queued call can come after waitForField() has already installed the result, or after the
	// field was dropped; both leave pendingGeneration at 0.
	if (pendingGeneration == 0 || !fieldJob)
		return;
	QImage image;
	{
		const std::lock_guard<std::mutex> lock(fieldJob->mutex);
		// The finished image belongs to an older build than the one now awaited, whose own call
		// will follow.
		if (fieldJob->finished != pendingGeneration)
			return;
		image = std::move(fieldJob->image);
		fieldJob->image = QImage();
	}
	previewImage = image;
	previewInputs = pendingInputs;
	pendingGeneration = 0;
	lastField = QImage();
	canvas->update();
}

void Warper::waitForFieldBuilds()
{
	// The pool is shared, so this waits for the builds of other pages too, and it installs
	// nothing.
	fieldPool().waitForDone();
}

void Warper::waitForField()
{
	if (pendingGeneration == 0 || !fieldJob)
		return;
	{
		std::unique_lock<std::mutex> lock(fieldJob->mutex);
		const unsigned generation = pendingGeneration;
		// Returns at once if the build finished before the wait began. The generation cannot
		// change meanwhile, as the thread that would raise it is the one blocked here.
		fieldJob->finishedChanged.wait(lock, [&] { return fieldJob->finished == generation; });
	}
	installField();
}

// Painting.

void Warper::paintCanvas(QPainter &painter)
{
	// Painting is what starts a build; until it is done the older field is stretched over the
	// canvas, whose size may have changed since.
	buildPreviewImage();
	if (!previewImage.isNull())
		painter.drawImage(QPointF(0, 0), previewImage);
	else if (!lastField.isNull())
		painter.drawImage(QRectF(canvas->rect()), lastField); // until the new field arrives
	else
		painter.fillRect(canvas->rect(), kFieldBackground);

	const int passes = page == 1 ? 2 : 1;
	const int count = nodeCount();
	const int cols = columnCount();
	for (int g = 0; g < passes; ++g) {
		const QRectF rect = plotRect(g);
		const warper08::Lattice l = lattice(g);
		auto position = [&](int i) {
			return warper08::nodeToScreen(rect, page, zoom, l.position(i));
		};
		painter.save();
		// Keeps nodes and lines that zoom or a drag has moved outside the plot from being drawn
		// over the other grid.
		painter.setClipRect(rect, Qt::ReplaceClip);

		painter.setPen(QPen(kLineColour, 0.75, Qt::SolidLine));
		painter.setBrush(Qt::NoBrush);
		auto line = [&](QPointF a, QPointF b) {
			if (finitePoint(a) && finitePoint(b))
				painter.drawLine(a, b);
		};
		for (int i = 0; i < count; ++i) {
			const QPointF p = position(i);
			if (page == 1) {
				// Nodes are numbered row by row, and the last one of a grid row has no right-hand
				// neighbour.
				if (i % cols < cols - 1)
					line(p, position(i + 1));
			} else {
				// A ring closes on itself: with 6 columns node 8 joins 9, while node 11 joins 11 -
				// 5 + 0 = 6.
				line(p, position(i - i % cols + (i % cols + 1) % cols));
				// The centre is not a node, so the first ring's spokes are drawn to the middle of
				// the plot.
				if (i < cols)
					line(p, rect.center());
			}
			if (i + cols < count)
				line(p, position(i + cols));
		}

		for (int i = 0; i < count; ++i) {
			const QPointF p = position(i);
			if (!finitePoint(p))
				continue;
			// Both grids use the same node numbers, so the selection is shown only on the grid
			// being edited.
			const bool selected = selection.contains(i) && (page == 0 || g == grid);
			const bool fixed = l.isFixed(i);
			const bool locked = l.isLocked(i);
			const double radius = selected ? 3.3 : fixed ? 3.0 : 2.0;
			painter.setPen(QPen(fixed || !locked ? kNodeLight : kNodeDark, 0.65));
			painter.setBrush(selected ? UiTheme14::accentColor : fixed ? kFixedFill : kNodeLight);
			painter.drawEllipse(p, radius, radius);
		}

		if (page == 0) {
			painter.setPen(Qt::NoPen);
			painter.setBrush(UiTheme14::textColor);
			painter.drawEllipse(rect.center(), 2.5, 2.5);
		}
		painter.restore();

		if (page == 1) {
			painter.setPen(g == grid ? UiTheme14::accentColor : UiTheme14::mutedColor);
			painter.drawText(rect.adjusted(6, 2, -6, -2), Qt::AlignTop | Qt::AlignLeft,
					 g == 0 ? QString::fromUtf8("网格 1") : QString::fromUtf8("网格 2"));
		}
	}

	// The dots are kept in node coordinates, so a zoom or a resize moves them without grading the
	// samples again.
	painter.setPen(Qt::NoPen);
	painter.setBrush(QColor(255, 255, 255, 85));
	for (int g = 0; g < passes; ++g) {
		painter.save();
		painter.setClipRect(plotRect(g), Qt::ReplaceClip);
		for (const QPointF &dot : sampleDots[g]) {
			const QPointF p = nodeToScreen(dot.x(), dot.y(), g);
			if (finitePoint(p))
				painter.drawEllipse(p, 0.65, 0.65);
		}
		painter.restore();
	}

	if (dragMode == DragBox) {
		QPen pen(UiTheme14::accentColor, 1.0, Qt::DashLine);
		painter.setPen(pen);
		painter.setBrush(QColor(0, 193, 205, 20));
		// A box dragged up or to the left has a negative size until it is normalized.
		painter.drawRect(QRectF(dragStart, dragPoint).normalized());
	}
}

// Samples and the eyedropper.

void Warper::setSamples(const std::vector<ToolSample08> &samples)
{
	// Cleared before the evaluator is created, so dots of an earlier frame do not survive a
	// failure there.
	sampleDots[0].clear();
	sampleDots[1].clear();
	// Prepared once for the whole list and freed after the loop. The dots show the samples as
	// graded by params at the time of this call.
	grade08_evaluator *ev = grade08_evaluator_create(params);
	if (!ev)
		return;
	for (const ToolSample08 &rgb : samples) {
		float graded[3];
		if (!grade08_eval_color_prepared(ev, rgb.data(), graded))
			continue;
		if (page == 1) {
			float u = 0.0f, v = 0.0f, luma = 0.0f;
			grade08_cl_from_rgb(params, graded, &u, &v, &luma);
			// One colour gives a dot on each grid, with luma as the height on both.
			sampleDots[0].emplace_back(u, luma);
			sampleDots[1].emplace_back(v, luma);
		} else {
			float h = 0.0f, s = 0.0f, l = 0.0f;
			grade08_rgb_to_model(params->mesh_space, graded, &h, &s, &l);
			const double angle = kTwoPi * h;
			// Hue becomes the angle and saturation the distance from the centre: hue 0.25 with
			// saturation 0.5 lies at (0, 0.5).
			sampleDots[0].emplace_back(std::cos(angle) * s, std::sin(angle) * s);
		}
	}
	grade08_evaluator_free(ev);
	canvas->update();
}

bool Warper::pickColor(const float rgb[3])
{
	float graded[3];
	if (!rgb || !grade08_eval_color(params, rgb, graded))
		return false;
	double tx = 0.0;
	double ty = 0.0;
	if (page == 1) {
		float u = 0.0f, v = 0.0f, luma = 0.0f;
		grade08_cl_from_rgb(params, graded, &u, &v, &luma);
		// Only the grid being edited is searched, and the second one has v as its horizontal
		// coordinate.
		tx = grid == 1 ? v : u;
		ty = luma;
	} else {
		float h = 0.0f, s = 0.0f, l = 0.0f;
		grade08_rgb_to_model(params->mesh_space, graded, &h, &s, &l);
		tx = std::cos(kTwoPi * h) * s;
		ty = std::sin(kTwoPi * h) * s;
	}
	int best = -1;
	double bestDistance = 1e20;
	const int count = nodeCount();
	for (int i = 0; i < count; ++i) {
		// Distances are taken to the rest positions, so a node that has been dragged away is still
		// found by where it started.
		const QPointF rest = restPosition(i);
		const double d = std::hypot(tx - rest.x(), ty - rest.y());
		// On a tie the lower index wins. A target that is not a number compares false throughout,
		// leaving best at -1, and the pick fails before an edit is opened.
		if (d < bestDistance) {
			bestDistance = d;
			best = i;
		}
	}
	if (best < 0)
		return false;
	finishCanvasDrag();
	beginEdit();
	selection = {best};
	autoLock();
	notifyChanged();
	endEdit();
	sync();
	// Calling an empty std::function throws, and this callback does not go through notify(), which
	// would test it.
	if (callbacks.status)
		callbacks.status(QString::fromUtf8("已选中取样颜色对应的控制点。"));
	return true;
}
