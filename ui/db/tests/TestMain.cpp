// One application object for the whole test program, made before any test runs.
#include <gtest/gtest.h>

#include "ui/Toolkit.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application app(argc, argv);
    ui::Application::SetTitle(QStringLiteral("Конвертер для \"Сундукон\""));
    return RUN_ALL_TESTS();
}
