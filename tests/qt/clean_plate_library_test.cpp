// The clean-plate library: loading and locking a stored index, registering,
// using (only the last request, never one made before a capture), renaming
// and removing plates, the decode pool's hand-back and tear-down, the tiles'
// click rules and the painted tile.
#include "editors/clean_plate_library.h"
#include "editors/clean_plate_tiles.h"
#include "editors/plate_index.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The camera's frame size as state() reports it; a plate of another size can be listed but not
// applied.
const QSize kFrame(64, 36);

// Decode results come back through the event loop, so waiting has to process events; sleeping
// would never see them. The condition is tested first, so one that already holds returns true with
// no event handled. Returns false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
	QElapsedTimer clock;
	clock.start();
	while (!done()) {
		if (clock.elapsed() > timeoutMs)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
	}
	return true;
}

// Holds decodes on the pool thread until released.
struct Gate {
	std::mutex lock;
	std::condition_variable wake;
	// Stays true once set, so decodes that arrive after release() pass straight through.
	bool open = false;
	int entered = 0;
	void pass()
	{
		std::unique_lock<std::mutex> hold(lock);
		// Counted before the wait, so a count of 1 tells the test that a decode is inside and
		// held. Decodes that have passed stay counted.
		++entered;
		wake.notify_all();
		// The predicate covers a release() that came before the wait as well as wake-ups without
		// one.
		wake.wait(hold, [this] { return open; });
	}
	void release()
	{
		std::lock_guard<std::mutex> hold(lock);
		open = true;
		wake.notify_all();
	}
	int count()
	{
		std::lock_guard<std::mutex> hold(lock);
		return entered;
	}
};

// Hosts one library whose callbacks only record what they are given. Nothing is stored on the
// library's behalf, so a test plays the owner by handing indexBytes() back through state().
class PlateLibraryTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Returning the fallback text keeps the expected strings independent of the translations
		// installed.
		library = std::make_unique<CleanPlateLibrary08>(nullptr, [](const char *, const char *fallback) {
			return QString::fromUtf8(fallback);
		});
		library->indexChanged = [this](const QByteArray &bytes) {
			saved.push_back(bytes);
			// Read inside the callback, because the flag describes the change being reported. One
			// value is kept per saved index, so both lists run in step.
			adopted.push_back(library->adoptingActivePlate());
		};
		library->usePlate = [this](const QString &path, QSize size) {
			uses.push_back({path, size});
			return acceptUse;
		};
		library->statusMessage = [this](const QString &text) {
			messages.push_back(text);
		};
		library->resize(400, 400);
	}
	// The recording vectors are declared after the library and would be destroyed before it.
	// Resetting it here ends its decodes and callbacks while the vectors and the plate folder
	// still exist.
	void TearDown() override { library.reset(); }

	// Writes a real one-colour PNG, so the default decoder can read it back.
	QString plate(const char *name, QSize size = kFrame)
	{
		const QString path = dir.filePath(QString::fromUtf8(name));
		QImage image(size, QImage::Format_RGB32);
		image.fill(qRgb(30, 60, 90));
		EXPECT_TRUE(image.save(path, "PNG"));
		return path;
	}
	// The camera name and frame size are the same on each call, so a reload can only come from the
	// other values, above all the index bytes.
	void state(const QByteArray &bytes, const QString &active = QString(), bool inUse = false, bool busy = false)
	{
		library->setState(QStringLiteral("camera-1"), bytes, active, kFrame, inUse, busy);
	}
	void idle()
	{
		// A failed assertion leaves only this helper; the calling test goes on, marked as failed.
		ASSERT_TRUE(waitFor([&] { return !library->decodePending(); }));
	}
	// Looks an id up by its current position. Removing an entry shifts those behind it, so a
	// position must not be reused across a removal.
	QString idOf(int i) { return library->entries().at(i).id; }

	struct Use {
		QString path;
		QSize size;
	};
	QTemporaryDir dir;
	std::unique_ptr<CleanPlateLibrary08> library;
	std::vector<QByteArray> saved;
	std::vector<bool> adopted; // per saved index: it listed the active plate found unlisted
	std::vector<Use> uses;
	std::vector<QString> messages;
	bool acceptUse = true;
};

TEST_F(PlateLibraryTest, AnInvalidIndexIsKeptAndLocksTheList)
{
	const QString a = plate("a.png");
	// Version 2 is refused, while the same text with version 1 loads in other tests.
	const QByteArray bad = "{\"entries\":[],\"version\":2}";
	state(bad);
	EXPECT_FALSE(library->indexValid());
	EXPECT_EQ(library->emptyLabel()->text(), QStringLiteral("样本列表格式无法读取，原始记录已保留。"));
	library->registerPlate(a, kFrame);
	EXPECT_TRUE(library->entries().isEmpty());
	EXPECT_TRUE(saved.empty()) << "the stored index is never overwritten";
	EXPECT_EQ(library->indexBytes(), bad);

	// Empty bytes count as a valid empty index, not as a broken one, and the first plate
	// registered then gets number 01.
	state(QByteArray());
	EXPECT_TRUE(library->indexValid()) << "other bytes unlock it";
	EXPECT_EQ(library->emptyLabel()->text(), QStringLiteral("采集或导入空背景后，缩略图会显示在这里。"));
	library->registerPlate(a, kFrame);
	ASSERT_EQ(library->entries().size(), 1);
	EXPECT_EQ(library->entries()[0].name, QStringLiteral("空背景 01"));
	idle();
}

TEST_F(PlateLibraryTest, RegisterDedupesNamesByNumberAndStopsAt256)
{
	// The list is empty but "next" is 12, so the first name below has to be 12: the number comes
	// from the stored counter, not from the number of entries.
	state("{\"entries\":[],\"next\":12,\"version\":1}");
	const QString a = plate("a.png");
	library->registerPlate(a, kFrame);
	// The folder x does not exist, so this path can only match a.png if it is simplified as text
	// rather than looked up on disk.
	library->registerPlate(dir.filePath(QStringLiteral("x/../a.png")), kFrame);
	library->registerPlate(dir.path() + QStringLiteral("//./a.png"), kFrame);
	// An empty path is refused, and so is the size with zero width on the next line; neither adds
	// an entry.
	library->registerPlate(QString(), kFrame);
	library->registerPlate(plate("b.png"), QSize(0, 36));
	ASSERT_EQ(library->entries().size(), 1) << "one file, one entry";
	EXPECT_EQ(library->entries()[0].name, QStringLiteral("空背景 12"));
	const QString upper = dir.filePath(QStringLiteral("A.png"));
	library->registerPlate(upper, kFrame);
	EXPECT_EQ(library->entries().size(), plateindex::kPathsIgnoreCase ? 1 : 2)
		<< "letter case tells files apart where the file system does";
	ASSERT_FALSE(saved.empty());
	EXPECT_EQ(saved.back(), library->indexBytes());

	// The owner stores what it was given and hands it back: nothing reloads.
	const uint64_t generation = library->generation();
	// Pending thumbnails have to land first, so that they cannot change the rebuild count between
	// the two readings.
	idle();
	const int rebuilds = library->tileRebuilds();
	state(saved.back());
	EXPECT_EQ(library->generation(), generation);
	EXPECT_EQ(library->tileRebuilds(), rebuilds);

	QList<plateindex::Entry> full;
	for (int i = 0; i < 256; ++i) {
		plateindex::Entry e;
		e.id = QStringLiteral("id-%1").arg(i);
		e.name = QStringLiteral("n%1").arg(i);
		e.path = QStringLiteral("/plates/%1.png").arg(i);
		e.size = kFrame;
		full.push_back(e);
	}
	state(plateindex::serialise(full, 123));
	ASSERT_TRUE(library->indexValid());
	// Cleared so that the check below sees only whether the refused registration stored something.
	saved.clear();
	library->registerPlate(plate("c.png"), kFrame);
	EXPECT_EQ(library->entries().size(), 256);
	EXPECT_TRUE(saved.empty());
	ASSERT_FALSE(messages.empty());
	EXPECT_EQ(messages.back(), QStringLiteral("样本列表已满（256 个），请先移除不需要的条目。"));
	library->removeEntry(QStringLiteral("id-0"), true);
	// Removing one entry leaves 255, so there is room for one more. It is named 123, the stored
	// "next": the refused attempt above used up no number.
	library->registerPlate(plate("c.png"), kFrame);
	EXPECT_EQ(library->entries().back().name, QStringLiteral("空背景 123"));
	library.reset(); // 256 decodes queued: the queue is dropped, the running one awaited
}

// A plate that is active but not listed is decoded first and listed only if that works. A failure
// is remembered for as long as the same path stays active, so repeated refreshes do not read the
// broken file again and again.
TEST_F(PlateLibraryTest, TheActivePlateIsAdoptedOnceAndAnUnreadableOneNotRetried)
{
	const QString a = plate("a.png");
	state(QByteArray(), a, true);
	idle();
	ASSERT_EQ(library->entries().size(), 1);
	EXPECT_EQ(library->entries()[0].name, QStringLiteral("空背景 01"));
	EXPECT_EQ(adopted, std::vector<bool>{true}) << "the owner can tell an adoption from a user's change";
	state(library->indexBytes(), a, true);
	EXPECT_FALSE(library->decodePending()) << "listed now";

	const QString broken = dir.filePath(QStringLiteral("broken.png"));
	// Opening for writing creates an empty file: it exists, but no image can be read from it.
	QFile(broken).open(QIODevice::WriteOnly);
	state(library->indexBytes(), broken, false);
	idle();
	EXPECT_EQ(library->entries().size(), 1) << "an unreadable plate is not listed";
	// The in-use flag has changed but the path has not, and the path decides whether another try
	// is made.
	state(library->indexBytes(), broken, true);
	EXPECT_FALSE(library->decodePending()) << "nor tried again while it stays active";
	library->registerPlate(plate("b.png"), kFrame);
	EXPECT_FALSE(adopted.back()) << "a registration is the user's";
	idle();
}

TEST_F(PlateLibraryTest, OnlyTheLastUseAppliesAndNoneFromBeforeACapture)
{
	state(QByteArray());
	const QString a = plate("a.png"), b = plate("b.png"), small = plate("small.png", QSize(32, 18));
	library->registerPlate(a, kFrame);
	library->registerPlate(b, kFrame);
	library->registerPlate(small, QSize(32, 18));
	idle();

	auto gate = std::make_shared<Gate>();
	// Set only after the registration thumbnails are done, so the gate holds nothing but use
	// requests. The lambda shares ownership of the gate, which therefore outlives a decode still
	// on the pool thread.
	library->decoder = [gate](const QString &path) {
		gate->pass();
		return loadThumbnail(path);
	};
	library->activatePlate(idOf(0));
	ASSERT_TRUE(waitFor([&] { return gate->count() == 1; })) << "the first use is on the pool";
	// The second request arrives while the first is held in its decode. Once released, the first
	// result must be ignored and only b applied.
	library->activatePlate(idOf(1));
	gate->release();
	idle();
	ASSERT_EQ(uses.size(), 1u);
	EXPECT_EQ(uses[0].path, plateindex::normalisePath(b));
	EXPECT_EQ(uses[0].size, kFrame);
	EXPECT_EQ(messages.back(), QStringLiteral("已使用空背景：空背景 02"));

	// A use pending when a capture starts never applies.
	auto held = std::make_shared<Gate>();
	library->decoder = [held](const QString &path) {
		held->pass();
		return loadThumbnail(path);
	};
	library->activatePlate(idOf(0));
	ASSERT_TRUE(waitFor([&] { return held->count() == 1; }));
	// The last argument marks the camera as busy, which is how a capture reaches the library. The
	// held decode still finishes, but its use must not be applied.
	state(library->indexBytes(), QString(), false, true);
	held->release();
	idle();
	// Still the one use from the first half, so the request made before the capture added nothing.
	EXPECT_EQ(uses.size(), 1u);
	EXPECT_FALSE(library->tileList()->isEnabled()) << "busy";
	library->activatePlate(idOf(0));
	EXPECT_FALSE(library->decodePending()) << "refused while busy";

	// A plate of another size is read again and not applied.
	library->decoder = loadThumbnail;
	state(library->indexBytes());
	// Entry 2 is the 32 x 18 plate, while state() reports a 64 x 36 frame.
	library->activatePlate(idOf(2));
	idle();
	EXPECT_EQ(uses.size(), 1u);
	EXPECT_EQ(messages.back(), QStringLiteral("样本尺寸与当前摄像头不一致，原背景未改变。"));
	// The thumbnail was loaded long ago, but a use reads the file again, so the deletion is
	// noticed. The entry stays listed and carries the error.
	QFile::remove(a);
	library->activatePlate(idOf(0));
	idle();
	EXPECT_EQ(messages.back(), QStringLiteral("图片无法读取，原背景未改变。"));
	EXPECT_EQ(library->entries()[0].error, QStringLiteral("图片无法读取"));
}

TEST_F(PlateLibraryTest, RemovingTheActivePlateStopsUsingItFirst)
{
	state(QByteArray());
	const QString a = plate("a.png"), b = plate("b.png");
	library->registerPlate(a, kFrame);
	library->registerPlate(b, kFrame);
	// The active plate is already listed, so this adopts nothing; it only marks a as the plate in
	// use.
	state(library->indexBytes(), a, true);
	idle();

	EXPECT_TRUE(library->removeEntry(idOf(1), true)) << "another plate";
	// Removing a plate that is not active must not bother the owner.
	EXPECT_TRUE(uses.empty());
	acceptUse = false;
	EXPECT_FALSE(library->removeEntry(idOf(0), true));
	ASSERT_EQ(uses.size(), 1u);
	EXPECT_TRUE(uses[0].path.isEmpty());
	// An empty path with the size (-1, -1) is the request to stop using a plate. It is sent before
	// the entry is dropped, so an owner that refuses leaves the list as it was.
	EXPECT_EQ(uses[0].size, QSize(-1, -1));
	EXPECT_EQ(library->entries().size(), 1) << "kept when the owner refuses";
	EXPECT_FALSE(library->removeEntry(idOf(0), false));
	acceptUse = true;
	EXPECT_TRUE(library->removeEntry(idOf(0), true));
	EXPECT_TRUE(library->entries().isEmpty());
	EXPECT_TRUE(QFile::exists(a)) << "the file stays";

	// Through the question box, which names the active plate.
	library->registerPlate(a, kFrame);
	// The fixture has sent no new state since a was given up, so the library still sees a as
	// active and the question has to say so.
	library->removePlate(idOf(0));
	auto *box = library->findChild<QMessageBox *>(QStringLiteral("cleanPlateRemove08"));
	ASSERT_TRUE(box);
	EXPECT_TRUE(box->text().startsWith(QStringLiteral("此样本正在被选用。")));
	// The box does not block: removePlate() has returned by now, and the removal happens when the
	// button is clicked.
	box->button(QMessageBox::Yes)->click();
	EXPECT_TRUE(library->entries().isEmpty());
	idle();
}

TEST_F(PlateLibraryTest, RenameTrimsAndChecksTheName)
{
	state(QByteArray());
	library->registerPlate(plate("a.png"), kFrame);
	const QString id = idOf(0);
	// "stored" is the name expected after the row has run, so a refused row repeats the last
	// accepted one. The limit lies between 48 characters, accepted, and 49, refused.
	const struct {
		QString name;
		bool ok;
		QString stored;
	} cases[] = {
		{QStringLiteral("  前景幕布  "), true, QStringLiteral("前景幕布")},
		{QString(48, QLatin1Char('x')), true, QString(48, QLatin1Char('x'))},
		{QString(49, QLatin1Char('x')), false, QString(48, QLatin1Char('x'))},
		{QStringLiteral("   "), false, QString(48, QLatin1Char('x'))},
		{QStringLiteral("a\nb"), false, QString(48, QLatin1Char('x'))},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name.toStdString());
		EXPECT_EQ(library->applyRename(id, c.name), c.ok);
		EXPECT_EQ(library->entries()[0].name, c.stored);
		if (!c.ok) {
			EXPECT_EQ(messages.back(), QStringLiteral("名称不能为空，且不能超过 48 个字符。"));
		}
	}
	// A dialog answered after a reload is ignored.
	library->renamePlate(id);
	auto *dialog = library->findChild<QInputDialog *>(QStringLiteral("cleanPlateRename08"));
	ASSERT_TRUE(dialog);
	const QByteArray stored = library->indexBytes();
	// Loading another index and then the old one brings back the same entry with the same id. The
	// id alone would therefore let the late answer through; the reload in between has to
	// invalidate it.
	state("{\"entries\":[],\"version\":1}");
	state(stored);
	dialog->setTextValue(QStringLiteral("late"));
	dialog->accept();
	EXPECT_NE(library->entries()[0].name, QStringLiteral("late"));
	idle();
}

// Two libraries of one camera (the dock's and the settings window's) that
// refresh on their own clocks: each takes in the stored state before it
// stores a change.
TEST(PlateLibraryPair, EachChangeKeepsWhatTheOtherStored)
{
	QTemporaryDir dir;
	// Stands for the stored camera settings that both libraries read and write. An empty active
	// path means that no plate is in use.
	struct Camera {
		QByteArray index;
		QString active;
	} camera;
	std::vector<QString> messages;
	const auto make = [&camera, &messages] {
		auto library = std::make_unique<CleanPlateLibrary08>(nullptr, [](const char *, const char *fallback) {
			return QString::fromUtf8(fallback);
		});
		// The callbacks keep a plain pointer because the unique_ptr is moved out on return; the
		// object itself stays where it is.
		CleanPlateLibrary08 *self = library.get();
		library->indexChanged = [&camera](const QByteArray &bytes) {
			camera.index = bytes;
		};
		// As the editor does: the plate applied, its page refreshes.
		library->usePlate = [&camera, self](const QString &path, QSize) {
			camera.active = path;
			// Refreshes while the library is still inside its own use request, so its entries may
			// be reloaded before usePlate returns.
			self->refreshState();
			return true;
		};
		library->statusMessage = [&messages](const QString &text) {
			messages.push_back(text);
		};
		library->refreshState = [&camera, self] {
			self->setState(QStringLiteral("camera-1"), camera.index, camera.active, kFrame,
				       !camera.active.isEmpty(), false);
		};
		library->refreshState();
		return library;
	};
	const auto file = [&dir](const char *name) {
		QImage image(kFrame, QImage::Format_RGB32);
		image.fill(Qt::gray);
		const QString path = dir.filePath(QString::fromUtf8(name));
		EXPECT_TRUE(image.save(path, "PNG"));
		return path;
	};
	// Ids come from the library that is asked, by path, so each call reflects that library's
	// present list. A path it does not list gives an empty id.
	const auto idOf = [](CleanPlateLibrary08 &library, const QString &path) {
		for (const plateindex::Entry &entry : library.entries())
			if (entry.path == plateindex::normalisePath(path))
				return entry.id;
		return QString();
	};
	// Reads the shared store rather than either library's list, so it shows what really was saved,
	// in stored order.
	const auto listed = [&camera] {
		QStringList names;
		for (const plateindex::Entry &entry : plateindex::parse(camera.index).entries)
			names << QFileInfo(entry.path).fileName() + QLatin1Char('=') + entry.name;
		return names.join(QLatin1Char(' '));
	};
	auto dock = make();
	auto window = make();
	const QString a = file("a.png"), b = file("b.png"), c = file("c.png");

	dock->registerPlate(a, kFrame);
	window->registerPlate(b, kFrame);
	dock->registerPlate(b, kFrame); // stored by the window meanwhile
	EXPECT_EQ(listed(), QStringLiteral("a.png=空背景 01 b.png=空背景 02"));
	// The dock never registered number 02 itself. It can name this plate 03 only by taking in the
	// window's change and its counter first.
	dock->registerPlate(c, kFrame);
	EXPECT_EQ(listed(), QStringLiteral("a.png=空背景 01 b.png=空背景 02 c.png=空背景 03"));

	EXPECT_TRUE(window->applyRename(idOf(*window, b), QStringLiteral("窗边")));
	EXPECT_EQ(listed(), QStringLiteral("a.png=空背景 01 b.png=窗边 c.png=空背景 03"));
	EXPECT_TRUE(dock->removeEntry(idOf(*dock, a), true));
	EXPECT_EQ(listed(), QStringLiteral("b.png=窗边 c.png=空背景 03"));
	EXPECT_TRUE(window->applyRename(idOf(*window, c), QStringLiteral("门口")));
	EXPECT_EQ(listed(), QStringLiteral("b.png=窗边 c.png=门口")) << "the removal is not undone";
	// Fetched before the removal, so the dock has a real id to try afterwards. Both libraries know
	// an entry by the same id, because it is part of the stored index.
	const QString gone = idOf(*dock, b);
	EXPECT_TRUE(window->removeEntry(gone, true));
	EXPECT_FALSE(dock->applyRename(gone, QStringLiteral("迟到"))) << "an entry the other removed";
	EXPECT_EQ(listed(), QStringLiteral("c.png=门口"));

	// The window uses d while the dock lists another plate: the window's page
	// refreshes as the plate is applied and reloads, and the report names d.
	const QString d = file("d.png"), e = file("e.png");
	// Becomes number 04 although only c is listed by now: removing a and b does not give their
	// numbers back.
	window->registerPlate(d, kFrame);
	dock->registerPlate(e, kFrame);
	window->activatePlate(idOf(*window, d));
	ASSERT_TRUE(waitFor([&] { return !window->decodePending(); }));
	ASSERT_EQ(camera.active, d);
	EXPECT_EQ(messages.back(), QStringLiteral("已使用空背景：空背景 04"));
	window->activatePlate(idOf(*window, c));
	ASSERT_TRUE(waitFor([&] { return !window->decodePending(); }));
	ASSERT_EQ(camera.active, c);
	// Now that c is active, d and e can go without a stop request, which leaves c as the only
	// entry.
	EXPECT_TRUE(window->removeEntry(idOf(*window, d), true));
	EXPECT_TRUE(window->removeEntry(idOf(*window, e), true));
	// The dock, not told of the use yet, removes c: the plate stops being used
	// first and is not listed again as the unlisted active plate.
	EXPECT_TRUE(dock->removeEntry(idOf(*dock, c), true));
	EXPECT_TRUE(camera.active.isEmpty());
	// Refreshing both gives each a chance to adopt an unlisted active plate; with the active path
	// cleared, the list has to stay empty.
	window->refreshState();
	dock->refreshState();
	ASSERT_TRUE(waitFor([&] { return !window->decodePending() && !dock->decodePending(); }));
	EXPECT_EQ(listed(), QString());

	// An index the other cannot read is never overwritten.
	camera.index = "{\"entries\":[],\"version\":2}";
	dock->registerPlate(a, kFrame);
	EXPECT_EQ(camera.index, QByteArray("{\"entries\":[],\"version\":2}"));
	ASSERT_TRUE(waitFor([&] { return !window->decodePending() && !dock->decodePending(); }));
}

// Holds a thumbnail decode across a reload. The first decode waits at one gate and later ones at
// another, so the test can let the old result through while the new one is still held.
TEST_F(PlateLibraryTest, AResultAfterAReloadIsDropped)
{
	state(QByteArray());
	library->registerPlate(plate("a.png"), kFrame);
	idle();
	const QByteArray stored = library->indexBytes();
	auto first = std::make_shared<Gate>(), second = std::make_shared<Gate>();
	// Atomic because it is counted on the pool thread. The decoder refers to this local, so the
	// final idle() must see the decodes finished before the test returns.
	std::atomic<int> calls{0};
	library->decoder = [&calls, first, second](const QString &path) {
		(calls++ == 0 ? first : second)->pass();
		return loadThumbnail(path);
	};
	// New bytes for the same entry: a reload, and its thumbnail is decoded again.
	QByteArray renamed = stored;
	renamed.replace("\"next\":2", "\"next\":5");
	// Handing back unchanged bytes reloads nothing, so an empty index goes in between to make the
	// stored one load again, through the new decoder.
	state(QByteArray());
	state(stored);
	ASSERT_TRUE(waitFor([&] { return first->count() == 1; }));
	// Only the counter differs, 5 instead of 2. The entry is the same, but the changed bytes force
	// a reload while its first decode is still held.
	state(renamed);
	first->release();
	ASSERT_TRUE(waitFor([&] { return second->count() == 1; })) << "the old result was handed back";
	EXPECT_TRUE(library->entries()[0].thumbnail.isNull()) << "and dropped";
	second->release();
	idle();
	EXPECT_FALSE(library->entries()[0].thumbnail.isNull());
}

TEST_F(PlateLibraryTest, DestroyingDuringADecodeWaitsForIt)
{
	state(QByteArray());
	auto gate = std::make_shared<Gate>();
	auto finished = std::make_shared<std::atomic<bool>>(false);
	library->decoder = [gate, finished](const QString &path) {
		gate->pass();
		ThumbnailResult r = loadThumbnail(path);
		*finished = true;
		return r;
	};
	library->registerPlate(plate("a.png"), kFrame);
	library->registerPlate(plate("b.png"), kFrame);
	// One decode is now held at the gate and the other is still queued behind it.
	ASSERT_TRUE(waitFor([&] { return gate->count() == 1; }));
	// The gate has to be opened from another thread, because reset() keeps this one waiting for
	// the running decode.
	std::thread opener([gate] { gate->release(); });
	library.reset();
	EXPECT_TRUE(*finished) << "the destructor waited for the running decode";
	opener.join();
	QCoreApplication::processEvents(); // its posted result went with the widget
	EXPECT_EQ(gate->count(), 1) << "the queued decode never started";
}

TEST_F(PlateLibraryTest, ClicksOnThePictureUseAndOnTheNameRename)
{
	state(QByteArray());
	library->registerPlate(plate("a.png"), kFrame);
	idle();
	// The tiles need a shown, laid-out list before their rectangles and mouse positions mean
	// anything.
	library->show();
	QListWidget *list = library->tileList();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(library.get()));
	const QRect tile = list->visualItemRect(list->item(0));
	// The last pixel row inside the tile. The name band covers the lowest 45 rows, so bottom - 44
	// is its top row and bottom - 45 is the first row that counts as picture.
	const int bottom = tile.top() + tile.height() - 1;
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(tile.center().x(), bottom - 44));
	EXPECT_FALSE(library->decodePending()) << "the name band uses nothing";
	QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(tile.center().x(), bottom - 45));
	EXPECT_TRUE(library->decodePending()) << "the picture makes a use request";
	idle();
	EXPECT_EQ(uses.size(), 1u);
	// Ten rows above the bottom lies well inside the name band, where a double click starts a
	// rename.
	QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(tile.center().x(), bottom - 10));
	EXPECT_TRUE(library->findChild<QInputDialog *>(QStringLiteral("cleanPlateRename08")));

	library->showContextMenu(QPoint(tile.center().x(), tile.center().y()));
	auto *menu = library->findChild<QMenu *>(QStringLiteral("cleanPlateMenu08"));
	ASSERT_TRUE(menu);
	QStringList texts;
	for (QAction *a : menu->actions())
		texts << a->text();
	// The empty string is the separator, an action without text.
	EXPECT_EQ(texts, (QStringList{QStringLiteral("使用此空背景"), QStringLiteral("重命名"), QStringLiteral("导出"),
				      QString(), QStringLiteral("从列表删除")}));
	menu->close();
	// Deleted at once, so that the searches below cannot find this menu by its name.
	delete menu;

	state(library->indexBytes(), QString(), false, true);
	library->showContextMenu(QPoint(tile.center().x(), tile.center().y()));
	EXPECT_FALSE(library->findChild<QMenu *>(QStringLiteral("cleanPlateMenu08"))) << "no menu while busy";
	EXPECT_FALSE(list->isEnabled());
	library->showContextMenu(QPoint(2000, 2000));
	EXPECT_FALSE(library->findChild<QMenu *>(QStringLiteral("cleanPlateMenu08")));
}

TEST(PlateTileDelegate, ActiveTileHasTheAccentBorderAndBadge)
{
	QListWidget list;
	// Painted by hand below rather than installed in the list, so the test controls the rectangle
	// and can read the pixels.
	auto *delegate = new TileDelegate08(&list);
	const QColor accent(0x00, 0xc1, 0xcd);
	for (bool active : {false, true}) {
		SCOPED_TRACE(active ? "active" : "other");
		auto *item = new QListWidgetItem(QStringLiteral("空背景 01"), &list);
		item->setData(platetiles::ActiveRole, active);
		item->setData(platetiles::DetailRole, QStringLiteral("64 × 36"));
		item->setData(platetiles::BadgeRole, QStringLiteral("✓ 使用中"));
		QImage thumbnail(280, 160, QImage::Format_RGB32);
		thumbnail.fill(qRgb(200, 0, 0));
		item->setData(platetiles::ThumbnailRole, thumbnail);
		QImage canvas(160, 140, QImage::Format_RGB32);
		canvas.fill(Qt::black);
		QPainter painter(&canvas);
		QStyleOptionViewItem option;
		// Same size and origin as the canvas, so tile coordinates and pixel coordinates are the
		// same.
		option.rect = QRect(0, 0, 160, 140);
		option.font = list.font();
		option.fontMetrics = QFontMetrics(list.font());
		// Both items stay in the list, so the row is looked up: 0 in the first round and 1 in the
		// second.
		delegate->paint(&painter, option, list.model()->index(list.row(item), 0));
		painter.end();
		// R = (4, 4, 152, 132); the border is drawn on R shrunk by 1.
		const QColor border = canvas.pixelColor(5, 70);
		// The shrunk rectangle starts at x = 4 + 1 = 5, so a line one pixel wide colours column 5
		// only. The active line, two wide, also covers column 4, which is why the next check reads
		// that column.
		EXPECT_EQ(border, active ? accent : QColor(0x46, 0x46, 0x4d));
		EXPECT_EQ(canvas.pixelColor(4, 70), active ? accent : QColor(0x24, 0x24, 0x24))
			<< "2 px only when active";
		EXPECT_EQ(canvas.pixelColor(80, 50), QColor(200, 0, 0)) << "the picture";
		EXPECT_EQ(canvas.pixelColor(80, 10), QColor(0x14, 0x14, 0x14)) << "the picture area's margin";
		// Counts pixels of exactly the accent colour. The area covers x 12 to 147 and y 116 to
		// 132, which keeps clear of the side borders, so in the active tile the count comes from
		// the badge text.
		int accentText = 0;
		for (int y = 116; y < 133; ++y)
			for (int x = 12; x < 148; ++x)
				accentText += canvas.pixelColor(x, y) == accent;
		EXPECT_EQ(accentText > 0, active) << "the badge line";
	}
}

} // namespace
