#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// A signalling message as the C++ classes encode it, with the JSON form (the protobuf JSON
// mapping: lowerCamelCase names, enum names, 64-bit integers as strings, defaults left out) that
// both the C++ classes and the npm package must read from those bytes.
struct SignalCase {
    QString name;
    QString kind; // "request" for a SignalRequest, "response" for a SignalResponse
    QByteArray encoded;
    QByteArray expectedJson;
};

// What a voice client sends and receives: join, negotiation, tracks, participants, speakers,
// pings, leaving, token refresh, connection quality and mute.
std::vector<SignalCase> signalCases();
