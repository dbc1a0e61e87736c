// The workspace widget: module tabs, lazily built module pages with section
// tabs, the page contract, and the per-source memory of module and section.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QHideEvent;
class QLabel;
class QShowEvent;
class QStackedWidget;
class QTabBar;

class WorkspaceLayout08 : public QWidget {
public:
	enum Module { Matting = 0, Grading = 1, Beauty = 2 };

	// What a page factory returns. Every widget is a descendant of the owner
	// the factory was given; the callbacks belong to the layout once the
	// record is accepted.
	struct Content {
		QWidget *header = nullptr;
		std::vector<QWidget *> pages;
		QWidget *footer = nullptr;
		std::function<void(bool active, int section)> activate;
		std::function<void()> cancel;
		std::function<void()> release;
	};

	struct SourceState {
		int module = 0;
		int section[3] = {1, 0, 0};
	};

	using Factory = std::function<Content(const QString &uuid, Module module, QWidget *owner)>;
	using TextFunction = std::function<QString(const char *key, const char *fallback)>;

	WorkspaceLayout08(Factory factory, TextFunction text, QWidget *parent = nullptr);
	~WorkspaceLayout08() override;

	void bindSource(const QString &uuid, const QString &name);
	void showNoSource();
	void setModule(int module);
	void setSection(int section);
	void setStatus(const QString &status);
	QString boundUuid() const;
	QString text(const char *key, const char *fallback) const;
	// Called last by every cancel of the running tools.
	void setCancelCallback(std::function<void()> callback);

protected:
	void showEvent(QShowEvent *event) override;
	void hideEvent(QHideEvent *event) override;

private:
	struct ModulePage {
		QWidget *host = nullptr;
		QTabBar *sections = nullptr;
		QStackedWidget *pages = nullptr;
		bool built = false;
		std::function<void(bool active, int section)> activate;
		std::function<void()> cancel;
		std::function<void()> release;
	};

	void buildModule(int module);
	void releaseModules(bool recreate);
	void cancelTools();
	void rememberState();
	void notifyActivation();
	QStringList sectionTitles(int module) const;
	void onModuleChanged(int index);
	void onSectionChanged(int module, int index);
	bool acceptable(const Content &content, QWidget *owner, int sectionCount) const;
	void createHosts();

	std::function<void()> ownCancel;
	Factory factory;
	TextFunction textFunction;
	QString bound;
	QHash<QString, SourceState> memory;
	int currentModule = 0;
	int section[3] = {1, 0, 0};
	ModulePage modules[3];
	QLabel *status = nullptr;
	QTabBar *moduleTabs = nullptr;
	QStackedWidget *moduleStack = nullptr;
	bool updating = false;
};

// The style of the layout's two tab bars.
void styleWorkspaceTabs(QTabBar *tabs);
