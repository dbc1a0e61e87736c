// main() of the Qt tier: one QApplication on the offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
	if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
		qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef R417_TEST_FONTCONFIG
	if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
		qputenv("FONTCONFIG_FILE", R417_TEST_FONTCONFIG);
#endif
	QApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
