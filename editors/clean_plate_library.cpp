/*
 * Keeps the plate list in memory, draws it as tiles and runs decodes one after another. Owner
 * state enters through setState, which reloads the entries only when the owner or the index bytes
 * differ; edits go through sync, a second check, saveIndex and refresh, in that order. A decode
 * travels from enqueue through startNext to the pool thread, and comes back by way of handBack,
 * takeResult and finish. Apart from the result and its flag, guarded by doneLock, the shared state
 * belongs to the UI thread. The generation and useSerial counters mark results that went stale
 * while a decode ran.
 */
#include "editors/clean_plate_library.h"

#include "editors/clean_plate_tiles.h"

#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QRunnable>
#include <QScrollBar>
#include <QShortcut>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <deque>
#include <mutex>

using plateindex::Entry;

namespace {

// One decode request: a thumbnail when use and adopt are both false, otherwise a check before a
// plate is applied or listed. Generation and useSerial are copies taken at queueing time, which
// finish compares with the current values.
struct PlateJob {
	QString id; // empty for an adopt job
	QString path;
	uint64_t generation = 0;
	bool use = false;
	bool adopt = false;
	uint64_t useSerial = 0;
};

} // namespace

struct CleanPlateLibrary08::Impl {
	explicit Impl(CleanPlateLibrary08 *owner) : owner(owner) {}

	CleanPlateLibrary08 *owner;
	TileList08 *list = nullptr;
	QLabel *emptyLabel = nullptr;
	QList<Entry> entries;
	QString ownerId;
	QString activePath;
	QString adoptPath;
	QSize frameSize;
	bool plateInUse = false;
	bool busy = false;
	bool indexValid = true;
	uint64_t generation = 0;
	uint64_t useSerial = 0;
	int nextNumber = 1;
	// The bytes last loaded or saved; setState compares against them, so the owner handing back
	// what saveIndex sent causes no reload.
	QByteArray indexBytes;
	QThreadPool pool;
	std::deque<PlateJob> queue;
	PlateJob currentJob;
	bool jobRunning = false;
	// The pool task's result, handed over under doneLock; handBack (a
	// single-shot timer the task starts) takes it in on the UI thread.
	std::mutex doneLock;
	bool done = false;
	ThumbnailResult doneResult;
	QTimer *handBack = nullptr;
	int rebuilds = 0;
	bool adopting = false; // registering the active plate found unlisted

	QString text(const char *key, const char *fallback) const
	{
		if (owner->textLookup)
			return owner->textLookup(key, fallback);
		return QString::fromUtf8(fallback ? fallback : "");
	}
	void report(const QString &message) const
	{
		if (owner->statusMessage)
			owner->statusMessage(message);
	}
	Entry *find(const QString &id)
	{
		for (Entry &entry : entries)
			if (entry.id == id)
				return &entry;
		return nullptr;
	}
	// An unknown id counts as locked too, so a caller that gets false may dereference find(id)
	// until something changes the entries.
	bool locked(const QString &id) { return !find(id) || busy || !indexValid; }
	// The owner's current state, taken in before a change is stored.
	void sync() const
	{
		// This may re-enter setState and replace the entries, so pointers from find and earlier
		// checks don't hold afterwards.
		if (owner->refreshState)
			owner->refreshState();
	}

	void load(const QByteArray &bytes);
	void adopt();
	void saveIndex();
	void refresh();
	void enqueue(const PlateJob &job);
	void startNext();
	void takeResult();
	void finish(const PlateJob &job, const ThumbnailResult &result);
	void completeUse(const PlateJob &job, const ThumbnailResult &result);
};

// An unreadable document leaves an empty list and number 1, while indexBytes keeps the raw bytes;
// the editing methods refuse to work while indexValid is false, so the stored record isn't
// overwritten.
void CleanPlateLibrary08::Impl::load(const QByteArray &bytes)
{
	plateindex::Document doc = plateindex::parse(bytes);
	indexValid = doc.valid;
	entries = doc.valid ? doc.entries : QList<Entry>();
	nextNumber = doc.valid ? doc.next : 1;
}

void CleanPlateLibrary08::Impl::adopt()
{
	// Set before queueing, so that repeated setState calls during the decode don't ask again;
	// registration itself waits for finish, which has the decoded size.
	adoptPath = activePath;
	enqueue({QString(), activePath, generation, false, true, 0});
}

void CleanPlateLibrary08::Impl::saveIndex()
{
	// Remembered before the callback, because an owner that answers with setState must find equal
	// bytes; otherwise the reload would discard the thumbnails and raise the generation.
	indexBytes = plateindex::serialise(entries, nextNumber);
	if (owner->indexChanged)
		owner->indexChanged(indexBytes);
}

void CleanPlateLibrary08::Impl::refresh()
{
	++rebuilds;
	// Clearing the list deletes its items, so the selection is remembered by id and the scroll
	// position by value.
	QListWidgetItem *current = list->currentItem();
	const QString currentId = current ? current->data(platetiles::IdRole).toString() : QString();
	const int scroll = list->verticalScrollBar()->value();
	list->clear();
	emptyLabel->setVisible(entries.isEmpty());
	emptyLabel->setText(indexValid ? text("PlateLibrary.Empty", "采集或导入空背景后，缩略图会显示在这里。")
				       : text("PlateLibrary.InvalidList", "样本列表格式无法读取，原始记录已保留。"));
	list->setVisible(!entries.isEmpty());
	list->setEnabled(!busy && indexValid);
	const QString badge = text("PlateLibrary.InUse", "✓ 使用中");
	for (Entry &entry : entries) {
		QString detail;
		// The first that applies wins: error, still loading, matching size, mismatch. An entry of
		// 1280 × 720 with a 1920 × 1080 camera frame shows the mismatch text once its thumbnail is
		// there.
		if (!entry.error.isEmpty())
			detail = entry.error;
		else if (entry.thumbnail.isNull())
			detail = text("PlateLibrary.Loading", "加载中…");
		else if (entry.size == frameSize)
			detail = QStringLiteral("%1 × %2").arg(entry.size.width()).arg(entry.size.height());
		else
			detail = text("PlateLibrary.SizeMismatch", "尺寸不匹配");
		auto *item = new QListWidgetItem(entry.name);
		item->setData(platetiles::IdRole, entry.id);
		item->setData(platetiles::ThumbnailRole, entry.thumbnail);
		item->setData(platetiles::ActiveRole, plateInUse && plateindex::samePath(entry.path, activePath));
		item->setData(platetiles::DetailRole, detail);
		item->setData(platetiles::BadgeRole, badge);
		item->setSizeHint(QSize(platetiles::kTileWidth, platetiles::kTileHeight));
		item->setToolTip(entry.name + QLatin1Char('\n') + detail + QLatin1Char('\n') +
				 QDir::toNativeSeparators(entry.path));
		list->addItem(item);
		if (!currentId.isEmpty() && entry.id == currentId)
			list->setCurrentItem(item);
		// Marked before queueing, so rebuilding the tiles doesn't request the thumbnail again; the
		// result can't alter the entries during this loop, since it arrives through a timer event.
		if (!entry.thumbnailQueued) {
			entry.thumbnailQueued = true;
			enqueue({entry.id, entry.path, generation, false, false, 0});
		}
	}
	list->verticalScrollBar()->setValue(scroll);
}

void CleanPlateLibrary08::Impl::enqueue(const PlateJob &job)
{
	// Only waiting jobs are compared, not the running one. A different useSerial makes a separate
	// job, so a new activation isn't lost to an older one for the same plate.
	for (const PlateJob &queued : queue)
		if (queued.id == job.id && queued.path == job.path && queued.generation == job.generation &&
		    queued.use == job.use && queued.useSerial == job.useSerial)
			return;
	if (job.use)
		queue.push_front(job);
	else
		queue.push_back(job);
	startNext();
}

void CleanPlateLibrary08::Impl::startNext()
{
	// Does nothing while a decode is in flight, so one currentJob and one doneResult slot are
	// enough.
	if (jobRunning || queue.empty())
		return;
	currentJob = queue.front();
	queue.pop_front();
	jobRunning = true;
	const QString path = currentJob.path;
	const auto decode = owner->decoder ? owner->decoder
					   : std::function<ThumbnailResult(const QString &)>(loadThumbnail);
	Impl *self = this;
	QTimer *wake = handBack;
	pool.start(QRunnable::create([self, wake, path, decode] {
		ThumbnailResult result = decode(path);
		{
			std::lock_guard<std::mutex> hold(self->doneLock);
			self->doneResult = std::move(result);
			self->done = true;
		}
		// The result crosses under the lock; the queued start of the hand-back
		// timer only wakes the UI thread (it is discarded with the widget,
		// whose destructor waits for this task).
		QMetaObject::invokeMethod(wake, "start", Qt::QueuedConnection);
	}));
}

void CleanPlateLibrary08::Impl::takeResult()
{
	ThumbnailResult result;
	{
		std::lock_guard<std::mutex> hold(doneLock);
		if (!done)
			return;
		done = false;
		result = std::move(doneResult);
		doneResult = ThumbnailResult();
	}
	// A copy: applying a plate refreshes the owner, whose reload may start the
	// next job.
	const PlateJob job = currentJob;
	finish(job, result);
}

void CleanPlateLibrary08::Impl::finish(const PlateJob &job, const ThumbnailResult &result)
{
	// Cleared first, so that a refresh or reload below can start the next job; the startNext at
	// the end then finds jobRunning set and returns.
	jobRunning = false;
	// A job queued at generation 3 that ends at generation 4 belongs to a replaced list: its
	// result is dropped and only the queue moves on.
	if (job.generation == generation) {
		if (job.adopt) {
			if (result.errorKey.isEmpty() && plateindex::samePath(activePath, job.path)) {
				adopting = true;
				owner->registerPlate(job.path, result.size);
				adopting = false;
			}
		} else if (Entry *entry = find(job.id); entry && plateindex::samePath(entry->path, job.path)) {
			entry->thumbnail = result.thumbnail;
			entry->error = result.errorKey.isEmpty()
					       ? QString()
					       : text(result.errorKey.toUtf8().constData(), "图片无法读取");
			if (result.errorKey.isEmpty())
				entry->size = result.size;
			// After clicks on A and then B, A's job carries serial 4 while the current one is 5,
			// so A only gets its thumbnail. This step comes after the entry's fields are set,
			// because usePlate may reload the list and leave the entry pointer dangling.
			if (job.use && job.useSerial == useSerial)
				completeUse(job, result);
		}
		refresh();
	}
	startNext();
}

void CleanPlateLibrary08::Impl::completeUse(const PlateJob &job, const ThumbnailResult &result)
{
	Entry *entry = find(job.id);
	if (!entry)
		return;
	if (!result.errorKey.isEmpty()) {
		report(entry->error + text("PlateLibrary.Unchanged", "，原背景未改变。"));
		return;
	}
	// Sizes must match exactly: a 1280 × 720 plate for a 1920 × 1080 frame is refused, and so is
	// any plate while the frame size is empty.
	if (frameSize.isEmpty() || frameSize != result.size) {
		report(text("PlateLibrary.Mismatch", "样本尺寸与当前摄像头不一致，原背景未改变。"));
		return;
	}
	if (owner->usePlate && owner->usePlate(job.path, result.size)) {
		// Looked up again, since usePlate may have led to setState and replaced the entries.
		const Entry *used = find(job.id);
		report(text("PlateLibrary.Applied", "已使用空背景：") + (used ? used->name : QString()));
	}
}

CleanPlateLibrary08::CleanPlateLibrary08(QWidget *parent, TextFunction text)
	: QWidget(parent),
	  textLookup(std::move(text)),
	  d(std::make_unique<Impl>(this))
{
	setObjectName(QStringLiteral("cleanPlateLibrary08"));
	d->pool.setMaxThreadCount(1);
	d->pool.setExpiryTimeout(1000);
	// Zero interval and single shot: one start posted from the pool thread gives one takeResult on
	// the widget's thread.
	d->handBack = new QTimer(this);
	d->handBack->setSingleShot(true);
	d->handBack->setInterval(0);
	connect(d->handBack, &QTimer::timeout, this, [this] { d->takeResult(); });

	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 8, 0, 0);
	layout->setSpacing(8);
	auto *title = new QLabel(d->text("PlateLibrary.Title", "已保存的空背景"), this);
	title->setObjectName(QStringLiteral("cleanPlateLibraryTitle08"));
	layout->addWidget(title);
	d->emptyLabel = new QLabel(this);
	d->emptyLabel->setWordWrap(true);
	layout->addWidget(d->emptyLabel);

	auto *list = new TileList08(this);
	d->list = list;
	list->setObjectName(QStringLiteral("cleanPlateLibraryList08"));
	list->setAccessibleName(title->text());
	list->setViewMode(QListView::IconMode);
	list->setFlow(QListView::LeftToRight);
	list->setWrapping(true);
	list->setResizeMode(QListView::Adjust);
	list->setMovement(QListView::Static);
	list->setGridSize(QSize(platetiles::kTileWidth, platetiles::kTileHeight));
	list->setUniformItemSizes(true);
	list->setSpacing(0);
	list->setMinimumWidth(166);
	list->setFixedHeight(294);
	list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list->setSelectionMode(QAbstractItemView::SingleSelection);
	list->setEditTriggers(QAbstractItemView::NoEditTriggers);
	list->setItemDelegate(new TileDelegate08(list));
	list->setContextMenuPolicy(Qt::CustomContextMenu);
	list->setStyleSheet(QStringLiteral("QListWidget {background:#1b1b1b;border:0;} "
					   "QListWidget::item {padding:0;border:0;background:transparent;}"));
	layout->addWidget(list);
	auto *hint =
		new QLabel(d->text("PlateLibrary.Hint", "点击缩略图使用；双击名称重命名，右键查看更多操作。"), this);
	hint->setWordWrap(true);
	layout->addWidget(hint);

	list->clickAction = [this](const QString &id) {
		activatePlate(id);
	};
	list->nameDoubleClickAction = [this](const QString &id) {
		renamePlate(id);
	};
	connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { showContextMenu(pos); });
	// The keys act on the current tile, and only while the list or a child of it has focus; the id
	// is read when the key is pressed, as refresh replaces the items.
	const struct {
		QKeySequence key;
		void (CleanPlateLibrary08::*action)(const QString &);
	} shortcuts[] = {{QKeySequence(Qt::Key_F2), &CleanPlateLibrary08::renamePlate},
			 {QKeySequence(Qt::Key_Delete), &CleanPlateLibrary08::removePlate},
			 {QKeySequence(Qt::Key_Return), &CleanPlateLibrary08::activatePlate}};
	for (const auto &s : shortcuts) {
		auto *shortcut = new QShortcut(s.key, list);
		shortcut->setContext(Qt::WidgetWithChildrenShortcut);
		auto action = s.action;
		connect(shortcut, &QShortcut::activated, this, [this, action] {
			if (QListWidgetItem *item = d->list->currentItem())
				(this->*action)(item->data(platetiles::IdRole).toString());
		});
	}
	d->refresh();
}

CleanPlateLibrary08::~CleanPlateLibrary08()
{
	// A decode in progress runs to its end; its posted result goes with the widget.
	d->queue.clear();
	// The task writes into Impl through a raw pointer, so Impl must outlive it.
	d->pool.waitForDone();
}

void CleanPlateLibrary08::setState(const QString &ownerId, const QByteArray &index, const QString &activePath,
				   QSize frameSize, bool plateInUse, bool busy)
{
	const QString active = plateindex::normalisePath(activePath);
	// Compared before the fields are overwritten. A reload drops the entries and their thumbnails;
	// a change of the other values only redraws the tiles.
	const bool reload = ownerId != d->ownerId || index != d->indexBytes;
	const bool samePath = plateindex::samePath(active, d->activePath);
	const bool rebuild = reload || !samePath || frameSize != d->frameSize || plateInUse != d->plateInUse ||
			     busy != d->busy;
	if (!samePath)
		d->adoptPath.clear();
	// Only the change from idle to busy counts: an activation waiting for its decode is then no
	// longer applied, even if busy ends first.
	if (busy && !d->busy)
		++d->useSerial;
	d->activePath = active;
	d->frameSize = frameSize;
	d->plateInUse = plateInUse;
	d->busy = busy;
	if (reload) {
		++d->generation;
		d->adoptPath.clear();
		d->queue.clear();
		d->ownerId = ownerId;
		d->indexBytes = index;
		d->entries.clear();
		d->indexValid = true;
		d->nextNumber = 1;
		if (!index.isEmpty())
			d->load(index);
	}
	if (rebuild)
		d->refresh();
	// An active plate absent from the list is decoded and then registered, so that it shows up as
	// a tile. adoptPath stops a repeat at every refresh: a file whose decode fails isn't tried
	// again until the path changes or the list reloads.
	if (d->indexValid && !d->ownerId.isEmpty() && !d->activePath.isEmpty() && d->adoptPath != d->activePath) {
		bool listed = false;
		for (const Entry &entry : d->entries)
			listed = listed || plateindex::samePath(entry.path, d->activePath);
		if (!listed)
			d->adopt();
	}
}

void CleanPlateLibrary08::registerPlate(const QString &path, QSize size)
{
	if (!d->indexValid || d->ownerId.isEmpty() || size.width() <= 0 || size.height() <= 0 || path.isEmpty())
		return;
	const QString normal = plateindex::normalisePath(path);
	d->sync();
	if (!d->indexValid || d->ownerId.isEmpty())
		return;
	// This runs after sync, so that a plate already listed in the owner's newer index isn't added
	// twice.
	for (const Entry &entry : d->entries)
		if (plateindex::samePath(entry.path, normal))
			return;
	if (d->entries.size() >= plateindex::kMaxEntries) {
		d->report(d->text("PlateLibrary.Full", "样本列表已满（256 个），请先移除不需要的条目。"));
		return;
	}
	Entry entry;
	entry.id = plateindex::newId();
	entry.name = plateindex::defaultName(d->text("PlateLibrary.DefaultName", "空背景 %1"), d->nextNumber);
	// Stops at kMaxNext instead of growing past it; from then on new plates get that same number.
	d->nextNumber = std::min(d->nextNumber + 1, plateindex::kMaxNext);
	entry.path = normal;
	entry.created = plateindex::nowStamp();
	entry.size = size;
	d->entries.push_back(entry);
	d->saveIndex();
	d->refresh();
}

void CleanPlateLibrary08::activatePlate(const QString &id)
{
	if (d->locked(id))
		return;
	++d->useSerial;
	for (auto it = d->queue.begin(); it != d->queue.end();)
		it = it->use ? d->queue.erase(it) : it + 1;
	d->enqueue({id, d->find(id)->path, d->generation, true, false, d->useSerial});
}

void CleanPlateLibrary08::renamePlate(const QString &id)
{
	if (d->locked(id))
		return;
	auto *dialog = new QInputDialog(this);
	dialog->setObjectName(QStringLiteral("cleanPlateRename08"));
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	dialog->setWindowTitle(d->text("PlateLibrary.RenameTitle", "重命名空背景"));
	dialog->setLabelText(d->text("PlateLibrary.NamePrompt", "名称（最多 48 个字符）："));
	dialog->setTextValue(d->find(id)->name);
	dialog->setOkButtonText(d->text("PlateLibrary.Save", "保存"));
	dialog->setCancelButtonText(d->text("PlateLibrary.Cancel", "取消"));
	// The dialog doesn't block, so the list can reload while it's open; an answer given for an
	// older generation is discarded.
	const uint64_t generation = d->generation;
	QPointer<CleanPlateLibrary08> self(this);
	connect(dialog, &QInputDialog::textValueSelected, this, [self, id, generation](const QString &text) {
		if (self && self->d->generation == generation)
			self->applyRename(id, text);
	});
	dialog->open();
}

bool CleanPlateLibrary08::applyRename(const QString &id, const QString &name)
{
	if (d->locked(id))
		return false;
	const QString trimmed = name.trimmed();
	if (!plateindex::validName(trimmed)) {
		d->report(d->text("PlateLibrary.InvalidName", "名称不能为空，且不能超过 48 个字符。"));
		return false;
	}
	// The call can remove the entry or lock the list, hence the second check before find is
	// dereferenced.
	d->sync();
	if (d->locked(id))
		return false;
	d->find(id)->name = trimmed;
	d->saveIndex();
	d->refresh();
	return true;
}

void CleanPlateLibrary08::removePlate(const QString &id)
{
	if (d->locked(id))
		return;
	const bool active = plateindex::samePath(d->find(id)->path, d->activePath);
	auto *box = new QMessageBox(
		QMessageBox::Question, d->text("PlateLibrary.DeleteTitle", "删除空背景样本"),
		active ? d->text("PlateLibrary.DeleteActive", "此样本正在被选用。删除后取消该空背景，使用背景色回退。\n"
							      "仅移出列表，原图片文件保留。是否继续？")
		       : d->text("PlateLibrary.DeleteOther", "将此样本移出列表？原图片文件保留，可以重新导入。"),
		QMessageBox::Yes | QMessageBox::No, this);
	box->setObjectName(QStringLiteral("cleanPlateRemove08"));
	box->setAttribute(Qt::WA_DeleteOnClose);
	box->setDefaultButton(QMessageBox::No);
	box->button(QMessageBox::Yes)->setText(d->text("PlateLibrary.Delete", "删除"));
	box->button(QMessageBox::No)->setText(d->text("PlateLibrary.Cancel", "取消"));
	const uint64_t generation = d->generation;
	QPointer<CleanPlateLibrary08> self(this);
	// The clicked button decides, not the finished code, so closing the box without Yes removes
	// nothing.
	connect(box, &QMessageBox::finished, this, [self, box, id, generation](int) {
		if (self && box->standardButton(box->clickedButton()) == QMessageBox::Yes &&
		    self->d->generation == generation)
			self->removeEntry(id, true);
	});
	box->open();
}

bool CleanPlateLibrary08::removeEntry(const QString &id, bool clearActive)
{
	if (d->locked(id))
		return false;
	d->sync();
	if (d->locked(id))
		return false;
	// An active plate must be released first; with clearActive false, no callback or a refusal,
	// the entry stays and nothing is saved.
	if (plateindex::samePath(d->find(id)->path, d->activePath)) {
		if (!clearActive || !usePlate || !usePlate(QString(), QSize(-1, -1)))
			return false;
	}
	// Searched by id only now, because usePlate may have reloaded the list and shifted the
	// positions.
	for (int i = 0; i < d->entries.size(); ++i) {
		if (d->entries[i].id == id) {
			d->entries.removeAt(i);
			break;
		}
	}
	d->saveIndex();
	d->refresh();
	return true;
}

void CleanPlateLibrary08::exportEntry(const QString &id)
{
	const Entry *entry = d->find(id);
	if (entry && exportPlate)
		exportPlate(entry->path, entry->name);
}

void CleanPlateLibrary08::showContextMenu(const QPoint &position)
{
	QListWidgetItem *item = d->list->itemAt(position);
	if (!item || d->busy || !d->indexValid)
		return;
	// The id is copied, because a refresh while the menu is open deletes the item; each action
	// looks the entry up again by id.
	const QString id = item->data(platetiles::IdRole).toString();
	auto *menu = new QMenu(this);
	menu->setObjectName(QStringLiteral("cleanPlateMenu08"));
	menu->setAttribute(Qt::WA_DeleteOnClose);
	QPointer<CleanPlateLibrary08> self(this);
	const auto add = [&](const char *key, const char *fallback,
			     void (CleanPlateLibrary08::*action)(const QString &)) {
		QAction *a = menu->addAction(d->text(key, fallback));
		connect(a, &QAction::triggered, this, [self, id, action] {
			if (self)
				(self.data()->*action)(id);
		});
	};
	add("PlateLibrary.Use", "使用此空背景", &CleanPlateLibrary08::activatePlate);
	add("PlateLibrary.Rename", "重命名", &CleanPlateLibrary08::renamePlate);
	add("PlateLibrary.Export", "导出", &CleanPlateLibrary08::exportEntry);
	menu->addSeparator();
	add("PlateLibrary.Remove", "从列表删除", &CleanPlateLibrary08::removePlate);
	menu->popup(d->list->viewport()->mapToGlobal(position));
}

const QList<Entry> &CleanPlateLibrary08::entries() const
{
	return d->entries;
}
bool CleanPlateLibrary08::indexValid() const
{
	return d->indexValid;
}
int CleanPlateLibrary08::nextNumber() const
{
	return d->nextNumber;
}
QByteArray CleanPlateLibrary08::indexBytes() const
{
	return d->indexBytes;
}
uint64_t CleanPlateLibrary08::generation() const
{
	return d->generation;
}
bool CleanPlateLibrary08::adoptingActivePlate() const
{
	return d->adopting;
}
bool CleanPlateLibrary08::decodePending() const
{
	return d->jobRunning || !d->queue.empty();
}
int CleanPlateLibrary08::tileRebuilds() const
{
	return d->rebuilds;
}
QListWidget *CleanPlateLibrary08::tileList() const
{
	return d->list;
}
QLabel *CleanPlateLibrary08::emptyLabel() const
{
	return d->emptyLabel;
}
