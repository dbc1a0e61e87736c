// The main-preview overlay against the fake extension: attachment, the scene
// item it follows, drawing into a texture render, input from a host thread,
// the Delete key and the hover cursor.
#include "core/host/obs_holders.h"
#include "workspace/qt_compat.h"
#include "editors/preview.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/fake_preview_extension.h"
#include "tests/support/obs_harness.h"
#include "workspace/native_preview.h"
#include "workspace/native_preview_scene.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using r417::DataRef;
using r417::SceneRef;
using r417::SourceRef;

namespace {

// These expected texts are compared as whole strings with what the overlay passes to its message
// callback, so a change of wording in the overlay has to be repeated here.
const QString kNoExtension = QString::fromUtf8("当前 OBS 未提供主预览编辑接口，请使用配套隔离宿主。");
const QString kNoUniqueItem =
	QString::fromUtf8("无法唯一定位当前场景项，或来源隐藏／边界裁剪不受支持。请选中目标后重试。");
const QString kPreviewBusy = QString::fromUtf8("主预览正由另一工具使用，请先结束该工具。");
const QString kRefreshChanged = QString::fromUtf8("来源、尺寸或场景已变化，已退出预览工具。");
const QString kInputChanged = QString::fromUtf8("来源已变化，操作已取消。");
const QString kDeleteChanged = QString::fromUtf8("来源或场景已变化，已退出安全区编辑。");

// A tool whose marks are one filled rectangle in source pixels and which
// records the mouse events it gets.
class TestTool : public Preview {
public:
	// The fields are copied out one by one because a QMouseEvent does not outlive the handler that
	// receives it, while the tests look at the records later.
	struct Mouse {
		QEvent::Type type;
		QPointF pos;
		Qt::MouseButton button;
		Qt::MouseButtons buttons;
		Qt::KeyboardModifiers modifiers;
	};

	QRectF mark; // source pixels
	QColor markColour = QColor(0, 255, 0);
	std::vector<Mouse> mouse;

	// The mark goes through two mappings: from source pixels to the tool's own widget by the ratio
	// of imageRect to the frame, then by mapToHost to the preview. If a 40 pixel wide frame were
	// shown 80 wide from x 0, sx would be 2 and a mark at 30 of width 4 would cover 60 to 68 in
	// the widget before the second mapping.
	void paintOverlay(QPainter *painter) override
	{
		// A null frame would make the two divisions below divide by zero. A tool whose mark was
		// not set paints nothing.
		if (mark.isEmpty() || frame.isNull())
			return;
		const QRectF r = imageRect();
		const double sx = r.width() / frame.width(), sy = r.height() / frame.height();
		QPainterPath path;
		path.addRect(
			QRectF(r.x() + mark.x() * sx, r.y() + mark.y() * sy, mark.width() * sx, mark.height() * sy));
		painter->fillPath(mapToHost(path), markColour);
	}

protected:
	// The three handlers end here without calling the Preview versions, so a recorded event sets
	// off none of the base class's own mouse handling.
	void record(QMouseEvent *e)
	{
		mouse.push_back({e->type(), qtc::eventPos(e), e->button(), e->buttons(), e->modifiers()});
	}
	void mousePressEvent(QMouseEvent *e) override { record(e); }
	void mouseReleaseEvent(QMouseEvent *e) override { record(e); }
	void mouseMoveEvent(QMouseEvent *e) override { record(e); }
};

// In the value returned red is the low byte, green the middle and blue the high one: opaque blue
// reads as 0xFF0000 and red as 0x0000FF, the reverse of the usual web notation. The expected
// colours in the drawing tests are written this way.
uint32_t rgba(const testenv::Image &image, int x, int y)
{
	return image.at(uint32_t(x), uint32_t(y)) & 0x00FFFFFF; // colour only: the blend leaves alpha a²
}

// Each test starts with a valid extension table, an empty current scene called top and a 100×80
// preview widget inside a 400×300 main window. The helpers keep what they create in the fixture's
// vectors and hand out plain pointers, which stay good until TearDown.
class NativePreview : public ::testing::Test {
protected:
	void SetUp() override
	{
		testenv::registerSolidSource();
		fakefe::reset();
		fakefe::mainWindow()->resize(400, 300);
		// The main window owns this widget as its Qt parent, so the fixture keeps a plain pointer
		// and does not delete it.
		previewWidget = new QWidget(fakefe::mainWindow());
		previewWidget->setObjectName("preview");
		previewWidget->setGeometry(0, 0, 100, 80);
		previewWidget->setMouseTracking(true); // as the host's preview: hover moves arrive
		// Tests that want another table call reset again with it before they make their overlay.
		fakepx::reset(fakepx::Table::Valid);
		top = scene("top");
		fakefe::setCurrentScene(obs_scene_get_source(top));
	}

	// The order matters. The overlay goes first because it works with a tool and is registered
	// with the fake host; the tools follow, then the current scene. The sources are marked removed
	// before the references are dropped, so that other holders such as scenes let go of them too.
	void TearDown() override
	{
		overlay.reset();
		tools.clear();
		fakefe::setCurrentScene(nullptr);
		fakepx::reset();
		for (auto &s : scenes)
			obs_source_remove(obs_scene_get_source(s.get()));
		for (auto &s : sources)
			obs_source_remove(s.get());
		scenes.clear();
		sources.clear();
		fakefe::teardown();
	}

	// The returned pointer is borrowed from the scenes vector. Growing the vector moves the
	// holders but not the scenes, so pointers handed out earlier stay valid.
	obs_scene_t *scene(const char *name)
	{
		scenes.emplace_back(obs_scene_create(name));
		return scenes.back().get();
	}

	// The pointer is borrowed from the sources vector, as with scene(). The settings are released
	// on return, once the source has been created from them.
	obs_source_t *solid(const char *name, int width, int height, uint32_t colour = 0xFF0000FF)
	{
		DataRef settings(obs_data_create());
		obs_data_set_int(settings.get(), "width", width);
		obs_data_set_int(settings.get(), "height", height);
		obs_data_set_int(settings.get(), "color", colour);
		sources.emplace_back(obs_source_create("r417_test_solid", name, settings.get(), nullptr));
		return sources.back().get();
	}

	// The item belongs to the scene and the caller gets no reference of its own, so the pointer is
	// good as long as the item stays in its scene.
	static obs_sceneitem_t *add(obs_scene_t *scene, obs_source_t *source, float x, float y)
	{
		obs_sceneitem_t *item = obs_scene_add(scene, source);
		// The three braces are for vec2 itself, the anonymous union in it and the x, y struct in
		// that union.
		const vec2 pos{{{x, y}}};
		obs_sceneitem_set_pos(item, &pos);
		return item;
	}

	// The vector holds unique_ptrs so that a tool keeps its address when more are added. The frame
	// is filled red to be told apart from the green mark and from an undrawn, black target.
	TestTool *tool(int width, int height)
	{
		tools.push_back(std::make_unique<TestTool>());
		TestTool *t = tools.back().get();
		t->frame = QImage(width, height, QImage::Format_RGBA8888);
		t->frame.fill(Qt::red);
		return t;
	}

	// The callbacks count and collect, so a test can check that nothing was reported as well as
	// that something was. The counters are not cleared here: a test that makes several overlays
	// clears them itself.
	NativePreview08 *makeOverlay()
	{
		// The new overlay is constructed before the assignment destroys an old one. Loops
		// therefore call overlay.reset() first, so that two overlays do not exist together.
		overlay = std::make_unique<NativePreview08>();
		overlay->ended = [this] {
			++endedCount;
		};
		overlay->message = [this](const QString &text) {
			messages.push_back(text);
		};
		return overlay.get();
	}

	// Graphics ticks and a render of the top scene bring group transforms up to date.
	void settle()
	{
		// Draw transforms and source sizes are brought up to date by libobs during its own ticks,
		// so they are read after this and not directly after a change.
		testenv::waitTicks(2);
		testenv::render(obs_scene_get_source(top), 64, 64);
	}

	// Runs the queued deliveries of input to the overlay.
	void deliver() { QCoreApplication::sendPostedEvents(overlay.get(), QEvent::MetaCall); }

	// Input from a host thread, then delivery on this (the UI) thread.
	bool sendFromHostThread(const frontend_preview_input08 &event, bool thenDeliver = true)
	{
		bool queued = false;
		// The flag is written on the host thread and read after join, which orders the two
		// accesses, so it needs no lock.
		std::thread host([&] { queued = fakepx::input(event); });
		host.join();
		// Posted events wait until the UI thread handles them. Leaving them queued lets a test
		// change the overlay between the input and its delivery.
		if (thenDeliver)
			deliver();
		return queued;
	}

	QWidget *previewWidget = nullptr;
	obs_scene_t *top = nullptr;
	std::vector<SceneRef> scenes;
	std::vector<SourceRef> sources;
	std::vector<std::unique_ptr<TestTool>> tools;
	// Declared after tools, so even without TearDown the overlay would be destroyed before the
	// tools it points to.
	std::unique_ptr<NativePreview08> overlay;
	// Calls of the ended callback. An overlay that ends by itself adds one; an explicit detach or
	// a restart through attach adds none.
	int endedCount = 0;
	std::vector<QString> messages;
};

// ---- Extension table ------------------------------------------------------------------

TEST_F(NativePreview, AnUnusableTableLeavesOnlyTheMessage)
{
	obs_source_t *camera = solid("camera", 40, 20);
	add(top, camera, 10, 20);
	// The usable flag decides all the expectations of a row. The valid table is in the list as a
	// control: it shows that the same source and tool do attach when the table is good.
	struct Case {
		fakepx::Table table;
		bool usable;
	} cases[] = {{fakepx::Table::Valid, true},
		     {fakepx::Table::Missing, false},
		     {fakepx::Table::Version2, false},
		     {fakepx::Table::Size24, false},
		     {fakepx::Table::NullFunction, false}};
	for (const Case &c : cases) {
		// The number printed on a failure is the enumerator's value, since the rows have no names.
		SCOPED_TRACE(int(c.table));
		fakepx::reset(c.table);
		messages.clear();
		endedCount = 0;
		NativePreview08 *np = makeOverlay();
		EXPECT_EQ(np->attach(camera, tool(40, 20), true), c.usable);
		EXPECT_EQ(np->isAttached(), c.usable);
		// A refused table gives a message but does not call ended, unlike a busy preview or a
		// source without a usable item, which do both.
		EXPECT_EQ(endedCount, 0);
		if (c.usable) {
			EXPECT_TRUE(messages.empty());
			EXPECT_EQ(fakepx::beginCount(), 1);
		} else {
			EXPECT_EQ(messages, std::vector<QString>{kNoExtension});
			EXPECT_EQ(fakepx::beginCount(), 0);
		}
		// Taken down here, before the next round replaces the table the overlay was attached
		// through.
		overlay.reset();
	}
}

// Passes the null address straight to the function that checks the table, without an overlay, and
// looks at the reason it gives.
TEST_F(NativePreview, NoExportMeansNoTable)
{
	// Starts as null so that the comparison below also proves that a reason was written.
	const char *why = nullptr;
	EXPECT_EQ(acceptFrontendPreviewApi(nullptr, &why), nullptr);
	EXPECT_STREQ(why, "not offered by the host");
}

// ---- Attach and detach ----------------------------------------------------------------

TEST_F(NativePreview, AttachKeepsARunningOverlayAndRestartsForAnotherToolOrMode)
{
	obs_source_t *camera = solid("camera", 40, 20);
	add(top, camera, 10, 20);
	NativePreview08 *np = makeOverlay();
	TestTool *first = tool(40, 20);
	ASSERT_TRUE(np->attach(camera, first, true));
	EXPECT_EQ(fakepx::registeredScene(), obs_scene_get_source(top));
	EXPECT_EQ(fakepx::registeredSource(), camera);
	const frontend_preview_overlay08 record = fakepx::registration();
	// The host hands the user pointer back as the first argument of draw and input, which is how
	// the callbacks find their overlay.
	EXPECT_EQ(record.size, 32u);
	EXPECT_EQ(record.version, 1u);
	EXPECT_EQ(record.user, np);
	EXPECT_NE(record.draw, nullptr);
	EXPECT_NE(record.input, nullptr);

	// Same source, tool and mode as the running overlay: attach succeeds and leaves the
	// registration alone.
	EXPECT_TRUE(np->attach(camera, first, true));
	EXPECT_EQ(fakepx::beginCount(), 1);
	EXPECT_EQ(fakepx::endCount(), 0);

	// The tool made here becomes tools.back(), so the next attach below differs in its mode and in
	// nothing else. The restart ends the old registration and begins a new one, hence two begins
	// and one end.
	EXPECT_TRUE(np->attach(camera, tool(40, 20), true));
	EXPECT_EQ(fakepx::beginCount(), 2);
	EXPECT_EQ(fakepx::endCount(), 1);

	EXPECT_TRUE(np->attach(camera, tools.back().get(), false));
	EXPECT_EQ(fakepx::beginCount(), 3);
	EXPECT_EQ(fakepx::registration().input, nullptr) << "a non-interactive overlay takes no input";

	// Ended by the host: the next attach starts again.
	fakepx::endByHost();
	EXPECT_FALSE(np->isAttached());
	EXPECT_TRUE(np->attach(camera, tools.back().get(), false));
	EXPECT_EQ(fakepx::beginCount(), 4);
	EXPECT_EQ(endedCount, 0) << "explicit restarts call no callback";
	EXPECT_TRUE(messages.empty());
}

// A missing source, tool or scene is refused silently, while a host that refuses to begin gives
// the busy message and calls ended. The ended count of 1 at the close covers all four attempts, so
// it also shows that the first three did not call it.
TEST_F(NativePreview, AttachFailsWhenThePreviewIsBusyOrNothingIsThere)
{
	obs_source_t *camera = solid("camera", 40, 20);
	add(top, camera, 10, 20);
	NativePreview08 *np = makeOverlay();
	EXPECT_FALSE(np->attach(nullptr, tool(40, 20), true));
	EXPECT_FALSE(np->attach(camera, nullptr, true));
	fakefe::setCurrentScene(nullptr);
	EXPECT_FALSE(np->attach(camera, tool(40, 20), true));
	EXPECT_TRUE(messages.empty()) << "no scene: no message";
	// Without a current scene the next attach would fail before it asked the host to begin, and
	// the refusal would not be tested.
	fakefe::setCurrentScene(obs_scene_get_source(top));

	fakepx::refuseBegin(true);
	EXPECT_FALSE(np->attach(camera, tool(40, 20), true));
	EXPECT_EQ(messages, std::vector<QString>{kPreviewBusy});
	EXPECT_EQ(endedCount, 1);
	EXPECT_FALSE(np->isAttached());
}

// Sets the tool up with a layout, a pan and no fit, so that the checks after attach show each of
// these being changed, then follows the mapping from a refresh to its reset in detach.
TEST_F(NativePreview, AttachPreparesTheToolAndDetachResetsItsMapping)
{
	obs_source_t *camera = solid("camera", 3840, 2160);
	obs_sceneitem_t *item = add(top, camera, 0, 0);
	// Brings the 3840×2160 source down to 60×33.75 on the canvas, so that it fits the 64×64
	// viewport used below.
	const vec2 scale{{{1.0f / 64, 1.0f / 64}}};
	obs_sceneitem_set_scale(item, &scale);
	// The layout is there so that the later indexOf check can show attach taking the tool out of
	// it; a layout would go on setting the tool's size.
	auto *parent = new QWidget(fakefe::mainWindow());
	parent->setLayout(new QVBoxLayout);
	TestTool *t = tool(64, 36);
	// The tool now has two owners, its Qt parent and the tools vector. Deleting a child first
	// takes it off its parent's list, so the tools have to be cleared before the parent is
	// destroyed, as TearDown does.
	t->setParent(parent);
	parent->layout()->addWidget(t);
	t->fit = false;
	t->panOffset = QPointF(30, 40);
	NativePreview08 *np = makeOverlay();
	ASSERT_TRUE(np->attach(camera, t, true));
	// A third of the source's 3840×2160. The small 40×20 source of the input tests is not reduced:
	// there a widget point equals a source pixel.
	EXPECT_EQ(t->size(), QSize(1280, 720));
	EXPECT_EQ(t->minimumSize(), QSize(0, 0));
	EXPECT_TRUE(t->fit);
	EXPECT_EQ(t->panOffset, QPointF(0, 0));
	EXPECT_TRUE(t->hostInput);
	EXPECT_TRUE(t->overlayOnly);
	EXPECT_EQ(parent->layout()->indexOf(t), -1);

	// A mapping as a refresh writes it, then detach resets it.
	fakepx::draw(fakepx::viewport(64, 64, QRect(0, 0, 100, 80)), 16, 16);
	// The draw before this tells the overlay which viewport to render for; without one,
	// refreshOverlay succeeds but has nothing to render.
	ASSERT_TRUE(np->refreshOverlay(QImage(), true));
	EXPECT_TRUE(t->hostTransformValid);
	np->detach();
	EXPECT_FALSE(t->hostTransformValid);
	EXPECT_TRUE(t->hostTransform.isIdentity());
	EXPECT_TRUE(t->hostTransformInverse.isIdentity());
	EXPECT_TRUE(t->hostViewport.isNull());
	EXPECT_EQ(fakepx::endCount(), 1);
	np->detach();
	EXPECT_EQ(fakepx::endCount(), 1) << "a second detach does nothing";
	EXPECT_EQ(endedCount, 0);
}

// ---- Scene item ------------------------------------------------------------------------

TEST_F(NativePreview, FindsTheOneVisibleItemOfTheSource)
{
	// Each layout is built in a scene of its own and gives the item that must be
	// chosen, or null when the source cannot be attached.
	auto run = [&](const char *name, const std::function<obs_sceneitem_t *(obs_scene_t *, obs_source_t *)> &build) {
		SCOPED_TRACE(name);
		obs_scene_t *s = scene(name);
		fakefe::setCurrentScene(obs_scene_get_source(s));
		obs_source_t *camera = solid(name, 40, 20);
		obs_sceneitem_t *expected = build(s, camera);
		// Does the work of settle(), which renders top and so would not bring this scene's groups
		// up to date.
		testenv::waitTicks(2);
		testenv::render(obs_scene_get_source(s), 64, 64);
		ItemPath chosen;
		// The lookup functions are tried on their own first, then through attach below, and both
		// must agree with the layout. A layout may fail in choosing the path or in working out its
		// geometry, so the combined result is what counts.
		const bool found = chooseItemPath(collectItemPaths(s, camera), &chosen);
		ItemGeometry geometry;
		const bool resolved = found && itemPathGeometry(s, chosen, camera, &geometry);
		EXPECT_EQ(resolved, expected != nullptr);
		if (expected && found) {
			// A path ends with the id of the source's own item; the ids before it are those of the
			// nested scenes and groups around it.
			EXPECT_EQ(chosen.back(), obs_sceneitem_get_id(expected));
		}
		// Cleared for each layout because the fixture's counters run on from one overlay to the
		// next.
		messages.clear();
		endedCount = 0;
		NativePreview08 *np = makeOverlay();
		EXPECT_EQ(np->attach(camera, tool(40, 20), true), expected != nullptr);
		if (!expected) {
			EXPECT_EQ(messages, std::vector<QString>{kNoUniqueItem});
			EXPECT_EQ(endedCount, 1);
		}
		overlay.reset();
	};

	run("unique", [](obs_scene_t *s, obs_source_t *c) { return add(s, c, 5, 5); });
	// Two visible items of one source are ambiguous, and no order or position breaks the tie.
	run("two, none selected", [](obs_scene_t *s, obs_source_t *c) {
		add(s, c, 0, 0);
		add(s, c, 20, 20);
		return nullptr;
	});
	run("two, one selected", [](obs_scene_t *s, obs_source_t *c) {
		add(s, c, 0, 0);
		obs_sceneitem_t *chosen = add(s, c, 20, 20);
		obs_sceneitem_select(chosen, true);
		return chosen;
	});
	// A selected group counts for the items inside it. The result must still be the inner item,
	// not the group.
	run("two, one under a selected group", [](obs_scene_t *s, obs_source_t *c) {
		add(s, c, 0, 0);
		obs_sceneitem_t *inner = add(s, c, 20, 20);
		obs_sceneitem_t *group = obs_scene_insert_group(s, "selected group", &inner, 1);
		obs_sceneitem_select(group, true);
		return inner;
	});
	// Selecting helps only while it leaves one candidate; with both selected the source is as
	// ambiguous as with none.
	run("two, both selected", [](obs_scene_t *s, obs_source_t *c) {
		obs_sceneitem_select(add(s, c, 0, 0), true);
		obs_sceneitem_select(add(s, c, 20, 20), true);
		return nullptr;
	});
	// The hidden item is no candidate, so the other is unique without being selected.
	run("a hidden one beside a visible one", [](obs_scene_t *s, obs_source_t *c) {
		obs_sceneitem_set_visible(add(s, c, 0, 0), false);
		return add(s, c, 20, 20);
	});
	run("hidden item", [](obs_scene_t *s, obs_source_t *c) {
		obs_sceneitem_set_visible(add(s, c, 0, 0), false);
		return nullptr;
	});
	run("hidden group above", [](obs_scene_t *s, obs_source_t *c) {
		obs_sceneitem_t *inner = add(s, c, 20, 20);
		obs_sceneitem_set_visible(obs_scene_insert_group(s, "hidden group", &inner, 1), false);
		return nullptr;
	});
	run("crop left + right = width", [](obs_scene_t *s, obs_source_t *c) {
		// The members are left, top, right and bottom: 20 + 20 uses up the whole width of 40 and
		// leaves an empty rectangle.
		const obs_sceneitem_crop crop{20, 0, 20, 0};
		obs_sceneitem_set_crop(add(s, c, 0, 0), &crop);
		return nullptr;
	});
	run("crop top + bottom over height", [](obs_scene_t *s, obs_source_t *c) {
		// 15 + 6 = 21 is one more than the height of 20, so the remaining height is negative and
		// not just zero.
		const obs_sceneitem_crop crop{0, 15, 0, 6};
		obs_sceneitem_set_crop(add(s, c, 0, 0), &crop);
		return nullptr;
	});
	run("scaled to nothing", [](obs_scene_t *s, obs_source_t *c) {
		// A zero scale has no inverse, so canvas points could not be mapped back to the source.
		const vec2 zero{{{0.0f, 0.0f}}};
		obs_sceneitem_set_scale(add(s, c, 0, 0), &zero);
		return nullptr;
	});
	// The lookup has to enter the scene that is used as a source and return the item inside it.
	// The lambda captures the fixture so that the nested scene is kept and removed with the
	// others.
	run("in a nested scene", [this](obs_scene_t *s, obs_source_t *c) {
		obs_scene_t *nested = scene("nested for lookup");
		obs_sceneitem_t *inner = add(nested, c, 3, 3);
		add(s, obs_scene_get_source(nested), 10, 10);
		return inner;
	});
}

TEST_F(NativePreview, AZeroSizedSourceCannotBeAttached)
{
	// One zero dimension is enough; the height of 20 does not help.
	obs_source_t *empty = solid("empty", 0, 20);
	add(top, empty, 0, 0);
	NativePreview08 *np = makeOverlay();
	EXPECT_FALSE(np->attach(empty, tool(40, 20), true));
	EXPECT_EQ(messages, std::vector<QString>{kNoUniqueItem});
}

// A target in a group in a nested scene: three levels of transforms and clips.
struct NestedLayout {
	// This and the item pointers below are borrowed: the fixture's vectors and the scenes keep the
	// objects alive.
	obs_source_t *target = nullptr;
	obs_sceneitem_t *nestedItem = nullptr; // in top
	obs_sceneitem_t *groupItem = nullptr;  // in the nested scene
	obs_sceneitem_t *targetItem = nullptr; // in the group
	obs_sceneitem_crop crop{};
};

// Computes one level's mapping from the item alone, as a check on the code under test. The draw
// transform starts at the cropped corner, so the crop is subtracted first; in QTransform the left
// factor of a product is applied first. With a crop of left 2 and top 1, source pixel (2, 1)
// becomes (0, 0) and lands where the draw transform puts its origin.
QTransform levelTransform(obs_sceneitem_t *item)
{
	matrix4 draw;
	obs_sceneitem_get_draw_transform(item, &draw);
	obs_sceneitem_crop crop;
	obs_sceneitem_get_crop(item, &crop);
	return QTransform::fromTranslate(-crop.left, -crop.top) * matrixToTransform(draw);
}

// The part of an item left by its crop, in uncropped source pixels. The 40×20 target with crop {2,
// 1, 3, 2} gives (2, 1) with size 35×17. The cast to double keeps the unsigned sizes out of the
// subtraction, where a large crop would wrap around.
QRectF levelRect(obs_sceneitem_t *item)
{
	obs_sceneitem_crop c;
	obs_sceneitem_get_crop(item, &c);
	obs_source_t *s = obs_sceneitem_get_source(item);
	return QRectF(c.left, c.top, double(obs_source_get_width(s)) - c.left - c.right,
		      double(obs_source_get_height(s)) - c.top - c.bottom);
}

class NativePreviewNested : public NativePreview {
protected:
	// Builds top, nested scene, group and target from the inside out. The rotations and the uneven
	// group scale do not commute, so multiplying the levels in a wrong order gives a visibly
	// different result.
	NestedLayout build()
	{
		NestedLayout l;
		l.target = solid("target", 40, 20);
		obs_scene_t *nested = scene("nested");
		l.targetItem = add(nested, l.target, 8, 10);
		l.crop = obs_sceneitem_crop{2, 1, 3, 2};
		obs_sceneitem_set_crop(l.targetItem, &l.crop);
		obs_sceneitem_set_rot(l.targetItem, 30.0f);
		l.groupItem = obs_scene_insert_group(nested, "group", &l.targetItem, 1);
		const vec2 groupPos{{{6.0f, 4.0f}}};
		obs_sceneitem_set_pos(l.groupItem, &groupPos);
		obs_sceneitem_set_rot(l.groupItem, -15.0f);
		const vec2 groupScale{{{1.25f, 0.8f}}};
		obs_sceneitem_set_scale(l.groupItem, &groupScale);
		// The large right crop of 30 makes the nested scene cut into the target, which the clip
		// test relies on when it counts the points cut away.
		const obs_sceneitem_crop nestedCrop{1, 2, 30, 3};
		l.nestedItem = add(top, obs_scene_get_source(nested), 4, 6);
		obs_sceneitem_set_crop(l.nestedItem, &nestedCrop);
		const vec2 half{{{0.5f, 0.5f}}};
		obs_sceneitem_set_scale(l.nestedItem, &half);
		// The tests read draw transforms and group sizes directly after build, so they must be
		// current before it returns.
		settle();
		return l;
	}
};

// Compares transform and clip with values worked out separately from the three items, first on
// points and then on a grid over the canvas.
TEST_F(NativePreviewNested, TransformIsTheProductOfTheLevelsAndTheClipTheirIntersection)
{
	const NestedLayout l = build();
	const ItemPaths paths = collectItemPaths(top, l.target);
	ASSERT_EQ(paths.all.size(), 1u);
	// Paths run from the outermost item to the target's own. Ids are only meaningful inside their
	// own scene, so the order is part of the path.
	const ItemPath expectedPath{obs_sceneitem_get_id(l.nestedItem), obs_sceneitem_get_id(l.groupItem),
				    obs_sceneitem_get_id(l.targetItem)};
	EXPECT_EQ(paths.all.front(), expectedPath);
	EXPECT_TRUE(paths.selected.empty());
	ItemGeometry g;
	ASSERT_TRUE(itemPathGeometry(top, paths.all.front(), l.target, &g));
	EXPECT_EQ(g.sourceSize, QSize(40, 20));

	const QTransform tn = levelTransform(l.nestedItem), tg = levelTransform(l.groupItem),
			 ti = levelTransform(l.targetItem);
	// The innermost level stands on the left because QTransform applies the left factor first:
	// source to group, group to nested scene, nested scene to canvas.
	const QTransform product = ti * tg * tn;
	// Three corners fix an affine mapping completely; the fourth point, inside the source, is an
	// extra check.
	for (const QPointF p : {QPointF(0, 0), QPointF(40, 0), QPointF(0, 20), QPointF(13.5, 7.25)}) {
		const QPointF a = g.transform.map(p), b = product.map(p);
		EXPECT_NEAR(a.x(), b.x(), 1e-9);
		EXPECT_NEAR(a.y(), b.y(), 1e-9);
	}
	// The cropped origin sits at the item's position at every level (top-left alignment).
	vec2 posN, posG, posI;
	// Read back from the items instead of repeating the numbers in build, because putting an item
	// into a group can change its stored position.
	obs_sceneitem_get_pos(l.nestedItem, &posN);
	obs_sceneitem_get_pos(l.groupItem, &posG);
	obs_sceneitem_get_pos(l.targetItem, &posI);
	// The target's position is in the group's coordinates, so the group's transform and then the
	// nested scene's take it to the canvas. The looser 1e-4 below allows for positions that are
	// stored as floats.
	const QPointF inGroupScene = tg.map(QPointF(posI.x, posI.y));
	const QPointF expectedOrigin = tn.map(inGroupScene);
	const QPointF origin = g.transform.map(QPointF(l.crop.left, l.crop.top));
	EXPECT_NEAR(origin.x(), expectedOrigin.x(), 1e-4);
	EXPECT_NEAR(origin.y(), expectedOrigin.y(), 1e-4);
	EXPECT_NEAR(tn.map(QPointF(1, 2)).x(), posN.x, 1e-4) << "the nested scene's cropped origin at its position";

	QPainterPath rn, rg, ri;
	// Each rectangle is carried to the canvas through its own level and those outside it: one
	// transform for the nested scene, two for the group, three for the target.
	rn.addPolygon(tn.map(QPolygonF(levelRect(l.nestedItem))));
	rg.addPolygon((tg * tn).map(QPolygonF(levelRect(l.groupItem))));
	ri.addPolygon(g.transform.map(QPolygonF(levelRect(l.targetItem))));
	const QPainterPath expectedClip = rn.intersected(rg).intersected(ri);
	// The two regions compared on a grid over the canvas.
	int inside = 0, cutAway = 0;
	// Testing points avoids depending on how two equal paths are made up of segments. The grid
	// runs from 0.25 to 63.75 in steps of 0.5, 128 points each way, and these values are exact in
	// binary.
	for (double y = 0.25; y < 64; y += 0.5)
		for (double x = 0.25; x < 64; x += 0.5) {
			const QPointF p(x, y);
			const bool want = expectedClip.contains(p);
			ASSERT_EQ(g.clip.contains(p), want) << x << "," << y;
			inside += want;
			// Counts points in the target's own rectangle that an outer level removes. Without
			// them the test would pass even if the outer crops were ignored.
			cutAway += ri.contains(p) && !want;
		}
	EXPECT_GT(inside, 50) << "the clip is not empty";
	EXPECT_GT(cutAway, 50) << "the nested scene's crop cuts the target";
}

TEST_F(NativePreviewNested, CanvasPointsMapBackToTheSourceWithinAThousandthOfAPixel)
{
	const NestedLayout l = build();
	ItemPath path;
	ASSERT_TRUE(chooseItemPath(collectItemPaths(top, l.target), &path));
	ItemGeometry g;
	ASSERT_TRUE(itemPathGeometry(top, path, l.target, &g));
	// The crop leaves x 2 to 37 and y 1 to 18: the first point is that rectangle's corner and the
	// second is just inside the opposite one. An outer level may still cut a point away, so inside
	// is compared with the clip and not simply expected to be true.
	for (const QPointF p : {QPointF(2, 1), QPointF(36.9, 17.9), QPointF(20.25, 10.5), QPointF(5, 15)}) {
		const QPointF canvas = g.transform.map(p);
		const SourcePointResult r =
			mapCanvasToSource(top, path.data(), path.size(), l.target, canvas.x(), canvas.y());
		ASSERT_EQ(r.status, uint32_t(SourcePointMapped));
		EXPECT_NEAR(r.x, p.x(), 1e-3);
		EXPECT_NEAR(r.y, p.y(), 1e-3);
		EXPECT_EQ(r.width, 40u);
		EXPECT_EQ(r.height, 20u);
		EXPECT_EQ(r.inside, g.clip.contains(canvas)) << p.x() << "," << p.y();
	}
	// A point in the cropped-away border maps but lies outside.
	const QPointF cropped = g.transform.map(QPointF(0.5, 0.5));
	// (0.5, 0.5) is left of the crop's 2 and above its 1. Lying outside is not a failure, so the
	// status stays Mapped and inside alone says no.
	const SourcePointResult r =
		mapCanvasToSource(top, path.data(), path.size(), l.target, cropped.x(), cropped.y());
	EXPECT_EQ(r.status, uint32_t(SourcePointMapped));
	EXPECT_FALSE(r.inside);
}

// Builds an item for each reason to fail and expects the status that names it, with one good path
// as control.
TEST_F(NativePreview, CanvasToSourceReportsEachKindOfFailure)
{
	obs_source_t *camera = solid("camera", 40, 20);
	obs_source_t *other = solid("other", 40, 20);
	obs_source_t *empty = solid("empty", 0, 0);
	obs_scene_t *nested = scene("nested");
	obs_sceneitem_t *nestedItem = add(top, obs_scene_get_source(nested), 0, 0);
	obs_sceneitem_t *cameraItem = add(nested, camera, 0, 0);
	obs_sceneitem_t *otherItem = add(top, other, 0, 0);
	obs_sceneitem_t *hiddenItem = add(top, camera, 0, 0);
	obs_sceneitem_set_visible(hiddenItem, false);
	obs_sceneitem_t *flatItem = add(top, other, 0, 0);
	const vec2 zero{{{0.0f, 0.0f}}};
	obs_sceneitem_set_scale(flatItem, &zero);
	obs_sceneitem_t *emptyItem = add(top, empty, 0, 0);
	settle();
	const int64_t n = obs_sceneitem_get_id(nestedItem), c = obs_sceneitem_get_id(cameraItem);
	const int64_t good[] = {n, c};
	// The first step is valid and the second is an id that no item in the nested scene has, so the
	// failure comes below the top level.
	const int64_t missing[] = {n, 9999};
	const int64_t hidden[] = {obs_sceneitem_get_id(hiddenItem)};
	// This item and the zero-sized one show sources other than the target, yet their rows expect
	// NotInvertible and EmptySource. They therefore also fix that those checks win over NotTarget.
	const int64_t flat[] = {obs_sceneitem_get_id(flatItem)};
	const int64_t zeroSize[] = {obs_sceneitem_get_id(emptyItem)};
	const int64_t notTarget[] = {obs_sceneitem_get_id(otherItem)};
	// The other source is a plain solid, so there is no scene in which the second id could be
	// looked up.
	const int64_t noSceneBelow[] = {obs_sceneitem_get_id(otherItem), c};
	// One step more than the limit of 32. The length is refused before the path is followed, as
	// the status is BadArguments and not ItemMissing.
	std::vector<int64_t> tooDeep(33, n);
	const double nan = std::nan("");
	struct Case {
		const char *name;
		obs_scene_t *scene;
		const int64_t *path;
		size_t depth;
		double x;
		uint32_t status;
	} cases[] = {
		{"mapped", top, good, 2, 5, SourcePointMapped},
		{"no scene", nullptr, good, 2, 5, SourcePointBadArguments},
		{"no path", top, nullptr, 2, 5, SourcePointBadArguments},
		{"empty path", top, good, 0, 5, SourcePointBadArguments},
		{"path over 32", top, tooDeep.data(), tooDeep.size(), 5, SourcePointBadArguments},
		{"x not finite", top, good, 2, nan, SourcePointBadArguments},
		{"missing item", top, missing, 2, 5, SourcePointItemMissing},
		{"hidden item", top, hidden, 1, 5, SourcePointItemHidden},
		{"not invertible", top, flat, 1, 5, SourcePointNotInvertible},
		{"zero-sized source", top, zeroSize, 1, 5, SourcePointEmptySource},
		{"not the target", top, notTarget, 1, 5, SourcePointNotTarget},
		{"no scene below", top, noSceneBelow, 2, 5, SourcePointNoSceneBelow},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		const SourcePointResult r = mapCanvasToSource(k.scene, k.path, k.depth, camera, k.x, 6);
		EXPECT_EQ(r.status, k.status);
	}
	EXPECT_EQ(mapCanvasToSource(top, good, 2, nullptr, 5, 6).status, uint32_t(SourcePointBadArguments));
	// Done last because the rows above use the camera as their target.
	obs_source_remove(camera);
	EXPECT_EQ(mapCanvasToSource(top, good, 2, camera, 5, 6).status, uint32_t(SourcePointBadArguments))
		<< "a removed target";
}

// ---- Drawing ---------------------------------------------------------------------------

class NativePreviewDrawn : public NativePreview {
protected:
	// A 40×20 source at (10, 20) on a 64×64 canvas; the preview shows the canvas
	// at twice its size from (-28, 8), partly left of and below the 100×80
	// preview widget.
	void SetUp() override
	{
		// Must come first: it creates the scene, the preview widget and the valid table that the
		// rest needs.
		NativePreview::SetUp();
		camera = solid("camera", 40, 20);
		add(top, camera, 10, 20);
		settle();
		t = tool(40, 20);
		t->mark = QRectF(30, 5, 4, 4); // canvas (40..44, 25..29), target (52..60, 58..66)
		np = makeOverlay();
		ASSERT_TRUE(np->attach(camera, t, true));
	}

	// Besides returning the picture, a draw gives the overlay its viewport, so tests call this
	// once before their first refresh. The target of 128×100 is larger than the preview widget,
	// which lets them check that nothing is drawn past the widget's edges.
	testenv::Image drawOnce() { return fakepx::draw(view, 128, 100); }

	// 128 / 64 gives a factor of 2, so canvas x goes to 2x - 28 and y to 2y + 8. The item, from
	// (10, 20) to (50, 40), lands at (-8, 48) to (72, 88), of which the preview widget shows x 0
	// to 72 and y 48 to 80.
	const frontend_preview_viewport08 view = fakepx::viewport(64, 64, QRect(-28, 8, 128, 128));
	obs_source_t *camera = nullptr;
	TestTool *t = nullptr;
	NativePreview08 *np = nullptr;
};

// Checks single pixels inside the mark, on the frame, past the widget and beside the item, then
// repeats the draw without the marks and without the frame.
TEST_F(NativePreviewDrawn, TheToolsMarksLandOverTheItemInTheVisiblePartOnly)
{
	EXPECT_TRUE(np->refreshOverlay(t->frame, true)) << "nothing drawn yet: nothing to render, still fine";
	const testenv::Image before = drawOnce();
	EXPECT_EQ(rgba(before, 56, 62), 0u) << "no image before a refresh";

	QImage frame(40, 20, QImage::Format_RGBA8888);
	frame.fill(QColor(0, 0, 255));
	ASSERT_TRUE(np->refreshOverlay(frame, true));
	const testenv::Image image = drawOnce();
	EXPECT_EQ(rgba(image, 56, 62), 0x00FF00u) << "the mark";
	EXPECT_EQ(rgba(image, 53, 59), 0x00FF00u);
	// (12, 60) is source pixel (10, 6), well left of the mark at 30.
	EXPECT_EQ(rgba(image, 12, 60), 0xFF0000u) << "the frame, blue, over the item";
	EXPECT_EQ(rgba(image, 0, 49), 0xFF0000u) << "the item's part at the preview's left edge";
	// The item reaches down to y 88 but the widget ends at 80, so this point is on the item and
	// still has to stay empty.
	EXPECT_EQ(rgba(image, 12, 84), 0u) << "item below the preview widget: not drawn";
	EXPECT_EQ(rgba(image, 90, 20), 0u) << "outside the item";
	EXPECT_EQ(rgba(image, 76, 60), 0u) << "right of the item";
	// The tool's mapping: its widget into the overlay image, whose origin is (0, 8).
	EXPECT_TRUE(t->hostTransformValid);
	// The canvas as shown covers (-28, 8) to (100, 136). Cut to the 100×80 widget this leaves x 0
	// to 100 and y 8 to 80, so the overlay image is 100×72.
	EXPECT_EQ(t->hostViewport, QRectF(0, 0, 100, 72));
	const QPointF corner = t->hostTransform.map(QPointF(0, 0));
	// The tool's corner lies at (-8, 48) in the widget; less the image's origin (0, 8) that is
	// (-8, 40). It stays negative because the item begins left of the visible part.
	EXPECT_NEAR(corner.x(), -8.0, 1e-9);
	EXPECT_NEAR(corner.y(), 40.0, 1e-9);

	// Without the tool's marks the frame shows there.
	ASSERT_TRUE(np->refreshOverlay(frame, false));
	EXPECT_EQ(rgba(drawOnce(), 56, 62), 0xFF0000u);
	// Without a frame: the marks over nothing.
	ASSERT_TRUE(np->refreshOverlay(QImage(), true));
	const testenv::Image marksOnly = drawOnce();
	EXPECT_EQ(rgba(marksOnly, 56, 62), 0x00FF00u);
	EXPECT_EQ(rgba(marksOnly, 12, 60), 0u);
}

TEST_F(NativePreviewDrawn, AFrameOfAnotherSizeIsStretchedOverACheckerboard)
{
	// A tenth of the source's size each way, so one frame pixel covers 10×10 source pixels.
	QImage frame(4, 2, QImage::Format_RGBA8888);
	frame.fill(Qt::transparent);
	frame.setPixel(3, 1, qRgba(255, 255, 0, 255)); // source (30..40, 10..20)
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(frame, false));
	const testenv::Image image = drawOnce();
	EXPECT_EQ(rgba(image, 66, 79), 0x00FFFFu) << "the stretched yellow corner pixel, source (37, 15.75)";
	// Checkerboard cells of 8 source pixels under the transparent rest: cell (0, 0) dark, (1, 0) light.
	EXPECT_EQ(rgba(image, 4, 56), 0x262626u);
	// x 16 is source (16 + 8) / 2 = 12, in the second cell, which runs from 8 to 16; y 56 is
	// source 4, in the first row.
	EXPECT_EQ(rgba(image, 16, 56), 0x393434u);
}

TEST_F(NativePreviewDrawn, ADrawOfAnotherGeometryWaitsForTheNextRefresh)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	EXPECT_EQ(rgba(drawOnce(), 56, 62), 0x00FF00u);
	// The preview grew: nothing until a refresh renders for the new rectangle.
	const frontend_preview_viewport08 moved = fakepx::viewport(64, 64, QRect(-60, -20, 192, 192));
	EXPECT_EQ(rgba(fakepx::draw(moved, 128, 100), 56, 62), 0u);
	// The draw that showed nothing still passed on the new viewport, so this refresh can render
	// for it.
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	// With factor 3 and the origin at (-60, -20) the mark covers 60 to 72 by 55 to 67, and (66,
	// 61) is its centre.
	EXPECT_EQ(rgba(fakepx::draw(moved, 128, 100), 66, 61), 0x00FF00u) << "the mark at three times its size";
	// Only pass 1 draws.
	EXPECT_EQ(rgba(fakepx::draw(moved, 128, 100, 0), 66, 61), 0u);
	EXPECT_EQ(rgba(fakepx::draw(moved, 128, 100, 2), 66, 61), 0u);
}

TEST_F(NativePreviewDrawn, TheOverlayFollowsAnItemDraggedInItsScene)
{
	drawOnce();
	const vec2 moved{{{15.0f, 20.0f}}};
	// Moved without attaching again: the item is the same, so refresh picks up its new place and
	// the overlay goes on.
	obs_sceneitem_set_pos(obs_scene_find_source(top, "camera"), &moved);
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	const testenv::Image image = drawOnce();
	EXPECT_EQ(rgba(image, 56 + 10, 62), 0x00FF00u) << "the mark five canvas pixels further right";
	// The item now begins at 2 × 15 - 28 = 2, so x 53 is source column 25, left of the mark at 30.
	EXPECT_EQ(rgba(image, 53, 62), 0x0000FFu) << "the (red) frame where the mark was";
	EXPECT_TRUE(np->isAttached());
}

// Ends the overlay in four ways: hidden item, new source size, other scene, end by the host. Each
// gives one message and one ended call, and the refresh on the detached overlay in between adds
// neither.
TEST_F(NativePreviewDrawn, RefreshEndsTheOverlayWhenTheItemChanges)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	obs_sceneitem_t *item = obs_scene_find_source(top, "camera");
	obs_sceneitem_set_visible(item, false);
	EXPECT_FALSE(np->refreshOverlay(t->frame, true));
	EXPECT_EQ(messages, std::vector<QString>{kRefreshChanged});
	EXPECT_EQ(endedCount, 1);
	EXPECT_FALSE(np->isAttached());
	EXPECT_FALSE(np->refreshOverlay(t->frame, true)) << "detached";
	EXPECT_EQ(rgba(drawOnce(), 56, 62), 0u);

	// The item has to be visible again before attach can find it; the same goes for setting the
	// scene back further down.
	obs_sceneitem_set_visible(item, true);
	ASSERT_TRUE(np->attach(camera, t, true));
	DataRef wider(obs_data_create());
	obs_data_set_int(wider.get(), "width", 41);
	obs_source_update(camera, wider.get());
	// The size changes once the source has handled its update, so the refresh must not run before
	// the ticks.
	testenv::waitTicks(2);
	EXPECT_FALSE(np->refreshOverlay(t->frame, true)) << "the source's size changed";

	ASSERT_TRUE(np->attach(camera, t, true));
	fakefe::setCurrentScene(obs_scene_get_source(scene("another")));
	EXPECT_FALSE(np->refreshOverlay(t->frame, true)) << "another scene";
	fakefe::setCurrentScene(obs_scene_get_source(top));

	ASSERT_TRUE(np->attach(camera, t, true));
	fakepx::endByHost();
	EXPECT_FALSE(np->refreshOverlay(t->frame, true)) << "ended by the host";
	EXPECT_EQ(messages.size(), 4u);
	EXPECT_EQ(endedCount, 4);
}

// Calls the registered callbacks directly with a null user pointer or a null record. They must
// return false and leave the overlay attached.
TEST_F(NativePreviewDrawn, NullRecordsFromTheHostAreRefused)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	const frontend_preview_overlay08 record = fakepx::registration();
	// Starts as true so that a task which did not run would fail the check; queued below does the
	// same for the host thread.
	bool drawn = true;
	// Host drawing belongs to the graphics thread, so the callback is called there and not on this
	// one.
	testenv::runGraphicsTask(
		[&] { drawn = record.draw(nullptr, &view, 1) || record.draw(record.user, nullptr, 1); });
	EXPECT_FALSE(drawn);
	const frontend_preview_input08 press = fakepx::pointer(FRONTEND_PREVIEW_PRESS08, 40, 25);
	bool queued = true;
	std::thread host([&] { queued = record.input(nullptr, &press) || record.input(record.user, nullptr); });
	host.join();
	EXPECT_FALSE(queued);
	deliver();
	EXPECT_TRUE(t->mouse.empty());
	EXPECT_TRUE(np->isAttached());
}

// ---- Input -----------------------------------------------------------------------------

TEST_F(NativePreviewDrawn, InputFromTheHostThreadBecomesMouseEventsOfTheTool)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	// Canvas (40, 25) is source (30, 5): widget point (30, 5) of the 40×20 tool.
	auto expectLast = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
		ASSERT_FALSE(t->mouse.empty());
		const TestTool::Mouse &m = t->mouse.back();
		EXPECT_EQ(m.type, type);
		EXPECT_EQ(m.button, button);
		EXPECT_EQ(m.buttons, buttons);
	};
	// The input is still queued, hence true: the accepted flag is looked at on delivery, where the
	// press is dropped.
	EXPECT_TRUE(sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_PRESS08, 40, 25, 1, false)));
	EXPECT_TRUE(t->mouse.empty()) << "a press the host did not accept";
	// Canvas x 60 is beyond the item's right edge at 50. The dropped press is not remembered
	// either, so the release that follows has no press to match.
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_PRESS08, 60, 25));
	EXPECT_TRUE(t->mouse.empty()) << "a press outside the item";
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_RELEASE08, 40, 25));
	EXPECT_TRUE(t->mouse.empty()) << "a release without a forwarded press";
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_PRESS08, 40, 25, 0));
	EXPECT_TRUE(t->mouse.empty()) << "a press without a button";

	// Canvas (60, 50) less the item's position (10, 20) is source (50, 30), outside the 40×20
	// source.
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_MOVE08, 60, 50, 0));
	expectLast(QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
	EXPECT_NEAR(t->mouse.back().pos.x(), 50.0, 1e-3) << "moves are forwarded wherever they are";

	frontend_preview_input08 press = fakepx::pointer(FRONTEND_PREVIEW_PRESS08, 40, 25);
	press.modifiers = uint32_t(Qt::ShiftModifier);
	sendFromHostThread(press);
	expectLast(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
	EXPECT_NEAR(t->mouse.back().pos.x(), 30.0, 1e-3);
	EXPECT_NEAR(t->mouse.back().pos.y(), 5.0, 1e-3);
	EXPECT_EQ(t->mouse.back().modifiers, Qt::ShiftModifier);
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_MOVE08, 41, 26));
	// By Qt's rules a move names no button of its own, but lists as held the left button pressed
	// before it.
	expectLast(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_RELEASE08, 41, 26));
	// The released button is named as the cause and is already missing from the held ones.
	expectLast(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
	const size_t count = t->mouse.size();
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_RELEASE08, 41, 26));
	EXPECT_EQ(t->mouse.size(), count) << "the press was released already";

	// Goes through press and release again with the right button, which also shows that the left
	// press left nothing behind.
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_PRESS08, 20, 30, FRONTEND_PREVIEW_BUTTON_RIGHT08));
	expectLast(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_RELEASE08, 20, 30, FRONTEND_PREVIEW_BUTTON_RIGHT08));
	expectLast(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
	EXPECT_TRUE(np->isAttached());
	EXPECT_TRUE(messages.empty());
}

TEST_F(NativePreviewDrawn, AnUnknownInputKindIsIgnored)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	// False means it was refused in the host's call itself, so nothing was queued for the UI
	// thread.
	EXPECT_FALSE(sendFromHostThread(fakepx::pointer(4, 40, 25)));
	EXPECT_FALSE(sendFromHostThread(fakepx::pointer(0xFFFFFFFFu, 40, 25)));
	EXPECT_TRUE(t->mouse.empty());
	EXPECT_TRUE(np->isAttached());
}

// Covers two endings that reach the overlay as input: the host's own end record, which is silent,
// and a move that finds the item hidden, which gives a message.
TEST_F(NativePreviewDrawn, InputEndsTheOverlayWhenItsEndComesOrTheItemIsGone)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	EXPECT_TRUE(sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_END08, 0, 0)));
	EXPECT_FALSE(np->isAttached());
	EXPECT_EQ(endedCount, 1);
	EXPECT_TRUE(messages.empty()) << "the end of input gives no message";
	// The overlay gives its registration back even though the host announced the end.
	EXPECT_EQ(fakepx::endCount(), 1);

	ASSERT_TRUE(np->attach(camera, t, true));
	obs_sceneitem_set_visible(obs_scene_find_source(top, "camera"), false);
	sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_MOVE08, 40, 25));
	EXPECT_EQ(messages, std::vector<QString>{kInputChanged});
	EXPECT_EQ(endedCount, 2);
	EXPECT_TRUE(t->mouse.empty());
}

TEST_F(NativePreviewDrawn, InputQueuedBeforeADetachIsDropped)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	// Left in the queue on purpose, so that it is delivered after the detach and the new attach
	// below.
	ASSERT_TRUE(sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_MOVE08, 40, 25), false));
	np->detach();
	ASSERT_TRUE(np->attach(camera, t, true)) << "a new overlay of the same tool";
	deliver();
	EXPECT_TRUE(t->mouse.empty()) << "taken under the old generation";
	// The control: input taken after the new attach does arrive, so the drop above was not a dead
	// connection.
	ASSERT_TRUE(sendFromHostThread(fakepx::pointer(FRONTEND_PREVIEW_MOVE08, 40, 25)));
	EXPECT_EQ(t->mouse.size(), 1u);
}

// ---- Delete key and hover cursor ---------------------------------------------------------------

TEST_F(NativePreviewDrawn, DeleteIsTakenOnlyWhileTheToolHasSomethingToDelete)
{
	int deletions = 0;
	bool deletable = false;
	// Asked again for each key, so changing the local flag takes effect at once.
	np->canDelete = [&] {
		return deletable;
	};
	np->deleteSelected = [&] {
		++deletions;
	};
	auto send = [&](QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
			bool autoRepeat = false) {
		QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
		// A new event counts as accepted. Ignoring it first helps isAccepted show whether somebody
		// really took the key.
		event.ignore();
		const bool taken = QCoreApplication::sendEvent(previewWidget, &event) && event.isAccepted();
		return taken;
	};
	// A plain widget ignores keys: a taken key is one the overlay accepted.
	EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Delete));
	EXPECT_EQ(deletions, 0);
	deletable = true;
	// Accepting the override makes Qt deliver Delete as a key press instead of running a shortcut
	// bound to it. Nothing is deleted at this point.
	EXPECT_TRUE(send(QEvent::ShortcutOverride, Qt::Key_Delete));
	EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Delete));
	EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, true));
	EXPECT_TRUE(send(QEvent::KeyRelease, Qt::Key_Delete));
	// The keypad's Delete counts as the plain key, so this and the first plain press make the two
	// deletions.
	EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Delete, Qt::KeypadModifier));
	EXPECT_EQ(deletions, 2) << "auto-repeat and release delete nothing";
	EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier));
	EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Backspace));
	EXPECT_EQ(deletions, 2);

	obs_sceneitem_set_visible(obs_scene_find_source(top, "camera"), false);
	// The key is taken although nothing is deleted. Passed on, it would reach the host while the
	// tool's selection was still meant.
	EXPECT_TRUE(send(QEvent::KeyPress, Qt::Key_Delete));
	EXPECT_EQ(deletions, 2);
	EXPECT_EQ(messages, std::vector<QString>{kDeleteChanged});
	EXPECT_FALSE(np->isAttached());
	EXPECT_FALSE(send(QEvent::KeyPress, Qt::Key_Delete)) << "detached: the host gets the key";
}

TEST_F(NativePreviewDrawn, PickingShowsTheEyedropperOverTheItemOnly)
{
	drawOnce();
	ASSERT_TRUE(np->refreshOverlay(t->frame, true));
	// Stands for a cursor the host has chosen; leaving the widget and detaching must both bring it
	// back.
	previewWidget->setCursor(Qt::CrossCursor);
	// Positions are in the preview widget, and canvas is ((x + 28) / 2, (y - 8) / 2). So (20, 60)
	// gives (24, 26), on the item, and (90, 20) gives (59, 6), off it.
	auto move = [&](QPointF pos) {
		QMouseEvent event(QEvent::MouseMove, pos, QPointF(previewWidget->mapToGlobal(pos.toPoint())),
				  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
		QCoreApplication::sendEvent(previewWidget, &event);
	};
	move(QPointF(20, 60));
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::CrossCursor) << "not picking";
	t->pickCursor = true;
	move(QPointF(20, 60)); // canvas (24, 26): on the item
	// Qt reports BitmapCursor for a cursor made from a picture, here the eyedropper.
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::BitmapCursor);
	move(QPointF(90, 20)); // canvas (59, 6): off the item
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::ArrowCursor);
	move(QPointF(20, 60));
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::BitmapCursor);
	QEvent leave(QEvent::Leave);
	QCoreApplication::sendEvent(previewWidget, &leave);
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::CrossCursor) << "the preview's own cursor back";

	move(QPointF(20, 60));
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::BitmapCursor);
	// Detached with the eyedropper still showing and no Leave event, so detach itself has to
	// restore the cursor.
	np->detach();
	EXPECT_EQ(previewWidget->cursor().shape(), Qt::CrossCursor);
	// The cursor was set on the widget explicitly before, so it must come back as its own setting
	// and not as one inherited from the parent.
	EXPECT_TRUE(previewWidget->testAttribute(Qt::WA_SetCursor));
}

} // namespace
