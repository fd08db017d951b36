#pragma once

#include <QString>

// The operator's settings of the control from outside, kept with QSettings under "control/". Both
// listeners are off by default and listen on 127.0.0.1 alone unless the network is allowed.
struct ControlSettings {
    bool oscEnabled = false;
    int oscPort = 9000;
    bool oscNetwork = false;
    QString oscAllowedSenders; // addresses separated by commas or blanks; empty: any sender

    bool remoteEnabled = false;
    int remotePort = 8090;
    bool remoteNetwork = false;
    QString remotePin; // asked for whenever the network is allowed; made on first need

    static ControlSettings load();
    void save() const;
    // A new random PIN of six digits.
    static QString newPin();
};
