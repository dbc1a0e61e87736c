// A camera's list of clean plates as tiles: use, rename, export and remove a
// plate, the plate index kept by the owner, and the one-thread decode of the
// plate files for thumbnails and before a plate is used. The library writes
// no file and changes no filter setting: everything leaves through the
// callbacks, all of which run on the UI thread.
#pragma once

#include "editors/plate_index.h"
#include "editors/plate_thumbnail.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;

class CleanPlateLibrary08 : public QWidget {
public:
	using TextFunction = std::function<QString(const char *key, const char *fallback)>;

	CleanPlateLibrary08(QWidget *parent, TextFunction text);
	~CleanPlateLibrary08() override;
	CleanPlateLibrary08(const CleanPlateLibrary08 &) = delete;
	CleanPlateLibrary08 &operator=(const CleanPlateLibrary08 &) = delete;

	// The new index document after every change; the owner stores it.
	std::function<void(const QByteArray &index)> indexChanged;
	// Makes the file the active plate (true when applied); an empty path and
	// an invalid size stop using the current one.
	std::function<bool(const QString &path, QSize size)> usePlate;
	std::function<void(const QString &text)> statusMessage;
	std::function<void(const QString &path, const QString &name)> exportPlate;
	// Called right before a change is stored: the owner hands over its current
	// state (setState), so that what another library of the same camera
	// stored since the last refresh is kept.
	std::function<void()> refreshState;
	TextFunction textLookup;
	// The decode run on the pool thread for every job.
	std::function<ThumbnailResult(const QString &path)> decoder = loadThumbnail;

	// The owner's state at each of its refreshes.
	void setState(const QString &ownerId, const QByteArray &index, const QString &activePath, QSize frameSize,
		      bool plateInUse, bool busy);
	// Adds a plate the owner has just saved or accepted.
	void registerPlate(const QString &path, QSize size);

	// What the tiles, keys and menu reach.
	void activatePlate(const QString &id);
	void renamePlate(const QString &id);
	bool applyRename(const QString &id, const QString &name);
	void removePlate(const QString &id);
	bool removeEntry(const QString &id, bool clearActive);
	void exportEntry(const QString &id);
	void showContextMenu(const QPoint &position);

	// Read-only views of the state.
	const QList<plateindex::Entry> &entries() const;
	bool indexValid() const;
	int nextNumber() const;
	QByteArray indexBytes() const;
	uint64_t generation() const;
	// During indexChanged: the change lists the active plate that the
	// library found unlisted, not a change the user made.
	bool adoptingActivePlate() const;
	// A decode is queued or on the pool.
	bool decodePending() const;
	// How many times the tiles were rebuilt.
	int tileRebuilds() const;
	QListWidget *tileList() const;
	QLabel *emptyLabel() const;

	struct Impl;

private:
	std::unique_ptr<Impl> d;
};
