// Runs every test object of the folder in one program.
#include <QGuiApplication>
#include <QTest>

#include "tests.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    int status = 0;
    for (const auto& make : testObjects()) {
        std::unique_ptr<QObject> test = make();
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}
