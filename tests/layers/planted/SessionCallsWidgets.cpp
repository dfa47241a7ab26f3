// Planted in the session's library: a call into the widget library, which a session does
// without.
class QApplication {
public:
    static void beep();
};

void PlantedSessionRingsTheDesktop() { QApplication::beep(); }
