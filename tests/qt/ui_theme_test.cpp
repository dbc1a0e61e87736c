/*
 * Checks the theme by applying it to real widgets and then reading back the style sheet text,
 * fonts and rendered pixels. Pictures are mostly converted to ARGB32 first, so that the alpha and
 * colour of single pixels can be compared through the small helpers below. Qt's messages pass
 * through a global list that is filled only while a capture object lives. The style tests name
 * their root widget before applying the theme, because the sheet's selectors are scoped by that
 * object name. Popups are styled in a separate step, which has to follow the creation of the combo
 * boxes.
 */
#include "workspace/ui_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace {

// Global because Qt's message handler is a plain function pointer and cannot carry state. Each new
// capture empties it.
std::vector<QString> g_messages;

// Keeps everything above debug level, so an info message also fails the styling test.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
	// The offscreen platform's own notice is not about us.
	if (type != QtDebugMsg && !message.contains(QLatin1String("propagateSizeHints")))
		g_messages.push_back(message);
}

// Installs the collecting handler for its own lifetime and puts the previous one back on
// destruction, also when a test returns early from a failed ASSERT.
struct MessageCapture {
	MessageCapture()
	{
		g_messages.clear();
		previous = qInstallMessageHandler(collect);
	}
	~MessageCapture() { qInstallMessageHandler(previous); }
	QtMessageHandler previous;
};

// Counts every pixel with an alpha above 0, including faint antialiased edges. A null image has no
// rows and gives 0.
int opaquePixels(const QImage &image)
{
	int count = 0;
	const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
	for (int y = 0; y < argb.height(); ++y)
		for (int x = 0; x < argb.width(); ++x)
			count += qAlpha(argb.pixel(x, y)) > 0;
	return count;
}

// Squared RGB distance, with alpha ignored. The limit of 300 used below allows about 17 levels on
// one channel or just under 10 on all three; 2000 allows about 44 on one.
double distance(QRgb a, const QColor &b)
{
	const double dr = qRed(a) - b.red(), dg = qGreen(a) - b.green(), db = qBlue(a) - b.blue();
	return dr * dr + dg * dg + db * db;
}

} // namespace

TEST(UiTheme, StyleSheetScopedAndAppliedWithoutWarnings)
{
	// Declared before the widgets, so messages from creating them are collected as well as those
	// from styling and painting.
	MessageCapture capture;
	QWidget root;
	root.setObjectName("themeRoot08");
	auto *layout = new QVBoxLayout(&root);
	auto *muted = new QLabel("说明", &root);
	// Dynamic properties are set before the sheet is applied, because Qt does not restyle a widget
	// by itself when such a property changes later.
	muted->setProperty("muted", true);
	layout->addWidget(muted);
	auto *primary = new QPushButton("确定", &root);
	primary->setProperty("primary", true);
	layout->addWidget(primary);
	auto *combo = new QComboBox(&root);
	combo->addItems({"一", "二"});
	layout->addWidget(combo);
	layout->addWidget(new QDoubleSpinBox(&root));
	layout->addWidget(new QLineEdit(&root));
	auto *check = new QCheckBox("启用", &root);
	check->setChecked(true);
	layout->addWidget(check);
	auto *matting = new UiTheme14::Switch14(&root);
	matting->setObjectName("matting13_enabled");
	layout->addWidget(matting);
	auto *list = new QListWidget(&root);
	list->setObjectName("safetyList13");
	list->addItem("区域 1");
	layout->addWidget(list);
	layout->addWidget(new QSlider(Qt::Horizontal, &root));
	auto *tabs = new QTabBar(&root);
	tabs->addTab("甲");
	layout->addWidget(tabs);
	layout->addWidget(new QScrollArea(&root));
	layout->addWidget(new QSplitter(&root));

	UiTheme14::applyBase(&root);
	UiTheme14::stylePopups(&root);
	root.resize(400, 600);
	root.show();
	// Painting the whole tree here brings out messages that only appear during drawing, before the
	// list is read.
	const QImage shot = root.grab().toImage();
	EXPECT_FALSE(shot.isNull());
	for (const QString &m : g_messages)
		ADD_FAILURE() << "Qt warning while styling: " << m.toStdString();

	const QString sheet = root.styleSheet();
	// A remaining %1 would mean that a QString::arg() placeholder was never filled.
	EXPECT_FALSE(sheet.contains("%1"));
	// 59 rules, every selector inside the root's scope.
	EXPECT_EQ(sheet.count(" {"), 59);
	const QStringList lines = sheet.split('\n', Qt::SkipEmptyParts);
	int rules = 0;
	for (const QString &line : lines) {
		if (line.trimmed().isEmpty())
			continue;
		++rules;
		// Each part of a comma list is checked, since a scope covers only its own part: in
		// "#themeRoot08 A, B" the B would match outside the root. Counting lines as well as " {"
		// also shows that each rule sits on one line.
		const QString selectors = line.left(line.indexOf(" {")).trimmed();
		for (const QString &selector : selectors.split(','))
			EXPECT_TRUE(selector.trimmed().startsWith("#themeRoot08")) << selector.toStdString();
	}
	EXPECT_EQ(rules, 59);
	EXPECT_TRUE(sheet.startsWith("\n #themeRoot08 {background:#1b1b1b;color:#dfdfdf;}"));
	EXPECT_TRUE(sheet.endsWith("}\n "));

	EXPECT_EQ(root.font().pixelSize(), 13);
	EXPECT_EQ(root.font().family(), "Noto Sans SC");
	// Pins the exact length of the popup's sheet, so an edit that changes its length needs this
	// number changed too.
	EXPECT_EQ(combo->view()->styleSheet().size(), 320);
	EXPECT_EQ(combo->view()->palette().color(QPalette::Inactive, QPalette::Highlight), QColor("#3d3d3d"));
	EXPECT_EQ(combo->view()->font().family(), "Noto Sans SC");
}

TEST(UiTheme, StylePopupsReachesOnlyExistingCombos)
{
	QWidget root;
	root.setObjectName("popupRoot08");
	auto *before = new QComboBox(&root);
	UiTheme14::applyBase(&root);
	UiTheme14::stylePopups(&root);
	// Created after stylePopups() ran and therefore left unstyled: code that adds a combo box
	// later has to call it again.
	auto *after = new QComboBox(&root);
	EXPECT_FALSE(before->view()->styleSheet().isEmpty());
	EXPECT_TRUE(after->view()->styleSheet().isEmpty());
}

TEST(UiTheme, FontResolvesToTheNotoFace)
{
	// The set-up installs fonts-noto-cjk and an alias from "Noto Sans SC" to
	// "Noto Sans CJK SC"; without them Qt silently falls back to DejaVu.
	QWidget root;
	root.setObjectName("fontRoot08");
	UiTheme14::applyBase(&root);
	// QFontInfo reports the font that was really matched, whereas root.font().family() only
	// repeats the requested name.
	const QString family = QFontInfo(root.font()).family();
	EXPECT_TRUE(family == "Noto Sans SC" || family == "Noto Sans CJK SC") << family.toStdString();
}

TEST(UiTheme, BuiltInImagesLoad)
{
	// Stops here with a clear message, as without the plugin every SVG load below would just give
	// a null image.
	ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"))
		<< "Qt's SVG image-format plugin is missing (Debian: libqt6svg6 / libqt5svg5; see scripts/deps.sh)";
	for (const char *path : {":/orv/ui15/chevron-down15.svg", ":/orv/ui15/chevron-up15.svg"}) {
		QImageReader reader(path);
		const QImage image = reader.read();
		ASSERT_FALSE(image.isNull()) << path << ": " << reader.errorString().toStdString();
		EXPECT_EQ(image.size(), QSize(12, 8)) << path;
		EXPECT_GT(opaquePixels(image), 8) << path;
	}
	// Down chevron: the stroke meets at the bottom middle; up chevron at the top.
	const QImage down = QImage(":/orv/ui15/chevron-down15.svg").convertToFormat(QImage::Format_ARGB32);
	const QImage up = QImage(":/orv/ui15/chevron-up15.svg").convertToFormat(QImage::Format_ARGB32);
	// Column 6 is the middle of the 12 px width. The rows mirror each other in the 8 px height: 5
	// becomes 7 - 5 = 2, and 1 becomes 7 - 1 = 6.
	EXPECT_GT(qAlpha(down.pixel(6, 5)), 100);
	EXPECT_EQ(qAlpha(down.pixel(6, 1)), 0);
	EXPECT_GT(qAlpha(up.pixel(6, 2)), 100);
	EXPECT_EQ(qAlpha(up.pixel(6, 6)), 0);

	const QImage tick = QImage(":/orv/ui15/checkmark15.xpm").convertToFormat(QImage::Format_ARGB32);
	// The size must be right before the loops read pixels up to 15, 15.
	ASSERT_EQ(tick.size(), QSize(16, 16));
	// The painted pixels as x, y pairs. Each must have the full colour and all others must be
	// transparent, so smoothing or scaling the picture would fail.
	const std::set<std::pair<int, int>> set = {{13, 3}, {12, 4}, {13, 4}, {11, 5}, {12, 5}, {10, 6}, {11, 6},
						   {1, 7},  {9, 7},  {10, 7}, {2, 8},  {8, 8},  {9, 8},  {3, 9},
						   {7, 9},  {8, 9},  {4, 10}, {5, 10}, {6, 10}};
	for (int y = 0; y < 16; ++y) {
		for (int x = 0; x < 16; ++x) {
			const QRgb px = tick.pixel(x, y);
			if (set.count({x, y}))
				EXPECT_EQ(px, qRgba(0xf1, 0xf3, 0xf5, 255)) << x << "," << y;
			else
				EXPECT_EQ(qAlpha(px), 0) << x << "," << y;
		}
	}
}

TEST(UiTheme, IconsZeroToSeventeenDrawnOthersEmpty)
{
	std::set<QByteArray> hashes;
	// Runs one step past both ends of the valid range. The kinds -1 and 18 must still give a 48 px
	// pixmap, but an empty one, and they are skipped before hashing.
	for (int kind = -1; kind <= 18; ++kind) {
		const QIcon icon = UiTheme14::icon(kind, 16);
		const QPixmap pixmap = icon.pixmap(QSize(48, 48));
		const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
		ASSERT_FALSE(image.isNull()) << kind;
		EXPECT_EQ(image.width(), 48) << kind;
		const int painted = opaquePixels(image);
		if (kind < 0 || kind > 17) {
			EXPECT_EQ(painted, 0) << "kind " << kind;
			continue;
		}
		EXPECT_GT(painted, 40) << "kind " << kind;
		// ARGB32 uses 4 bytes per pixel, so rows have no padding and the hash covers picture data
		// only. Two kinds with the same picture would share a hash and leave fewer than 18
		// entries.
		const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
		hashes.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
	}
	EXPECT_EQ(hashes.size(), 18u) << "every kind draws its own picture";
	// The design box scales with the size: the grade editor's 18 px icon.
	EXPECT_EQ(UiTheme14::icon(13, 18).pixmap(QSize(54, 54)).toImage().width(), 54);
}

TEST(UiTheme, SwitchTogglesOnAClickAnywhereAndShowsFocus)
{
	QWidget window;
	auto *toggle = new UiTheme14::Switch14(&window);
	toggle->setFixedSize(38, 22);
	toggle->move(10, 10);
	window.resize(80, 60);
	window.show();
	EXPECT_EQ(toggle->sizeHint(), QSize(38, 22));
	EXPECT_TRUE(toggle->text().isEmpty());
	EXPECT_EQ(toggle->focusPolicy(), Qt::StrongFocus);
	EXPECT_EQ(toggle->cursor().shape(), Qt::PointingHandCursor);

	int toggles = 0;
	QObject::connect(toggle, &QCheckBox::toggled, [&toggles] { ++toggles; });
	// Three points lie near corners and one in the centre. Four clicks are an even number, so the
	// switch ends up off, which the first grab relies on.
	for (const QPoint &at : {QPoint(1, 1), QPoint(36, 20), QPoint(2, 20), QPoint(19, 11)})
		QTest::mouseClick(toggle, Qt::LeftButton, Qt::NoModifier, at);
	EXPECT_EQ(toggles, 4);
	EXPECT_FALSE(toggle->isChecked());

	const QImage off = toggle->grab().toImage().convertToFormat(QImage::Format_ARGB32);
	EXPECT_LT(distance(off.pixel(11, 11), QColor("#f7f7f7")), 300.0) << "knob on the left";
	EXPECT_LT(distance(off.pixel(30, 11), QColor("#55555b")), 300.0) << "grey track";
	toggle->setChecked(true);
	const QImage on = toggle->grab().toImage().convertToFormat(QImage::Format_ARGB32);
	// The sample points are mirrored in the 38 px width: the knob moves from 11 to 38 - 11 = 27,
	// and the track is read at 38 - 30 = 8.
	EXPECT_LT(distance(on.pixel(27, 11), QColor("#f7f7f7")), 300.0) << "knob on the right";
	EXPECT_LT(distance(on.pixel(8, 11), UiTheme14::accentColor), 300.0) << "accent track";

	// With focus the outline turns to the accent colour and doubles in width.
	const QRgb outlineBefore = on.pixel(19, 1);
	window.activateWindow();
	toggle->setFocus();
	// Focus needs an active window and may arrive only after events have run, hence the wait of up
	// to 2000 ms.
	ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->hasFocus(); }, 2000));
	const QImage focused = toggle->grab().toImage().convertToFormat(QImage::Format_ARGB32);
	EXPECT_GT(distance(outlineBefore, UiTheme14::accentColor),
		  distance(focused.pixel(19, 1), UiTheme14::accentColor));
	EXPECT_LT(distance(focused.pixel(19, 1), UiTheme14::accentColor), 2000.0);
	EXPECT_LT(distance(focused.pixel(19, 2), UiTheme14::accentColor), 2000.0);
}

TEST(UiTheme, EyedropperCursorAtSeveralRatios)
{
	struct Case {
		double ratio;
		int pixels;
		double expectedRatio;
	};
	// The pixmap is 28 px times the ratio, for example 28 * 1.25 = 35. Ratios below 1 are raised
	// to 1, so 0.5 still gives 28 px.
	for (const Case &c : {Case{0.5, 28, 1.0}, Case{1.0, 28, 1.0}, Case{1.5, 42, 1.5}, Case{2.0, 56, 2.0},
			      Case{1.25, 35, 1.25}, Case{3.0, 84, 3.0}}) {
		const QCursor cursor = eyedropperCursor(c.ratio);
		const QPixmap pixmap = cursor.pixmap();
		EXPECT_EQ(pixmap.width(), c.pixels) << c.ratio;
		EXPECT_EQ(pixmap.height(), c.pixels) << c.ratio;
		EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.expectedRatio) << c.ratio;
		// The hot spot is in device-independent pixels and so stays the same at every ratio, while
		// the sample points below are multiplied by it.
		EXPECT_EQ(cursor.hotSpot(), QPoint(4, 24)) << c.ratio;
		// The tip sits at the hot spot; the top right corner stays empty.
		const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
		const double r = c.expectedRatio;
		EXPECT_GT(qAlpha(image.pixel(int(5 * r), int(23 * r))), 0) << c.ratio;
		EXPECT_EQ(qAlpha(image.pixel(int(27 * r), 0)), 0) << c.ratio;
	}
	const QPainterPath path = eyedropperPath();
	// With winding fill, overlapping parts drawn in the same direction stay solid; the default
	// odd-even rule would cut holes there.
	EXPECT_EQ(path.fillRule(), Qt::WindingFill);
	EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(path.boundingRect()));
	EXPECT_TRUE(path.contains(QPointF(4, 20)));
}
