/*
 * Builds a fixed table of signalling messages, each paired with a hand-written JSON text of the
 * same content. One small builder per message fills the protobuf object; signalCases() serializes
 * it and stores the bytes beside the JSON. The two sides are written independently, so a field
 * changed in a builder has to be changed in its JSON as well. Several ids recur across builders,
 * such as TR_mic, PA_me and PA_other, so the messages read like one session. The builders share no
 * mutable state and can run in any order.
 */
#include "signal_cases.h"

#include <livekit_rtc.pb.h>
#include <type_traits>

namespace {

// The join answer: the room, this participant with its microphone, someone already there, the
// ICE servers and the ping timing.
livekit::SignalResponse joinResponse() {
    // mutable_join() selects the join member of the message's oneof and returns a pointer into
    // response, so join, room and the other pointers here stay valid only while response lives.
    livekit::SignalResponse response;
    auto* join = response.mutable_join();
    auto* room = join->mutable_room();
    room->set_sid("RM_general");
    room->set_name("general");
    room->set_max_participants(25);
    // A 64-bit field, so the JSON has it as the string "1718000000", while the 32-bit participant
    // counts around it stay plain numbers.
    room->set_creation_time(1718000000);
    room->set_num_participants(2);

    auto* me = join->mutable_participant();
    me->set_sid("PA_me");
    me->set_identity("user-7");
    me->set_name("Ayşe");
    me->set_state(livekit::ParticipantInfo::JOINED);
    // The track's type and muted flag are not set here, so they keep their defaults and have no
    // key in kJoinJson.
    auto* microphone = me->add_tracks();
    microphone->set_sid("TR_mic");
    microphone->set_name("microphone");
    microphone->set_source(livekit::MICROPHONE);
    microphone->set_mime_type("audio/opus");
    auto* permission = me->mutable_permission();
    permission->set_can_subscribe(true);
    permission->set_can_publish(true);
    permission->add_can_publish_sources(livekit::MICROPHONE);
    (*me->mutable_attributes())["status"] = "online";

    auto* other = join->add_other_participants();
    other->set_sid("PA_other");
    other->set_identity("user-9");
    other->set_state(livekit::ParticipantInfo::ACTIVE);
    other->set_joined_at(1718000001);
    auto* theirs = other->add_tracks();
    theirs->set_sid("TR_theirs");
    // Set on this track only: together with the unmuted one above, the message covers a muted flag
    // that is present and one that is absent.
    theirs->set_muted(true);
    theirs->set_source(livekit::MICROPHONE);

    auto* turn = join->add_ice_servers();
    turn->add_urls("turn:turn.example.test:3478?transport=udp");
    turn->add_urls("turns:turn.example.test:443?transport=tcp");
    turn->set_username("u-1718");
    turn->set_credential("turn-credential");
    // A server without username and credential: its JSON object holds nothing but the urls, unlike
    // the TURN entry before it.
    join->add_ice_servers()->add_urls("stun:stun.example.test:3478");

    join->set_server_version("1.9.0");
    join->set_subscriber_primary(true);
    join->set_ping_interval(10);
    join->set_ping_timeout(20);
    return response;
}

// The expected reading of joinResponse(), field for field. Key order and line breaks carry no
// meaning in JSON, but the order inside arrays does: the TURN server has to stay ahead of the STUN
// one, as they were added.
const char* const kJoinJson = R"({"join": {
    "room": {"sid": "RM_general", "name": "general", "maxParticipants": 25, "creationTime": "1718000000",
             "numParticipants": 2},
    "participant": {"sid": "PA_me", "identity": "user-7", "name": "Ayşe", "state": "JOINED",
                    "tracks": [{"sid": "TR_mic", "name": "microphone", "source": "MICROPHONE",
                                "mimeType": "audio/opus"}],
                    "permission": {"canSubscribe": true, "canPublish": true, "canPublishSources": ["MICROPHONE"]},
                    "attributes": {"status": "online"}},
    "otherParticipants": [{"sid": "PA_other", "identity": "user-9", "state": "ACTIVE", "joinedAt": "1718000001",
                           "tracks": [{"sid": "TR_theirs", "muted": true, "source": "MICROPHONE"}]}],
    "iceServers": [{"urls": ["turn:turn.example.test:3478?transport=udp", "turns:turn.example.test:443?transport=tcp"],
                    "username": "u-1718", "credential": "turn-credential"},
                   {"urls": ["stun:stun.example.test:3478"]}],
    "serverVersion": "1.9.0", "subscriberPrimary": true, "pingInterval": 10, "pingTimeout": 20}})";

// An ordinary literal, so \r\n here are real line-end bytes. The JSON for this case is a raw
// literal in which \r\n stay as escapes until a JSON parser decodes them; both spellings then give
// the same SDP. The text is repeated there by hand, so edit the two together.
const char* const kOfferSdp = "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n";
// Session-level lines only, with no media section; the SDP is carried as an opaque string in this
// message, and its JSON copy sits in the "answer" entry.
const char* const kAnswerSdp = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

// The map key "0" is the mid of the audio section in kOfferSdp (a=mid:0), tying that section to
// the track TR_mic. The map becomes a JSON object with string keys.
livekit::SignalRequest offer() {
    livekit::SignalRequest request;
    auto* description = request.mutable_offer();
    description->set_type("offer");
    description->set_sdp(kOfferSdp);
    description->set_id(1);
    (*description->mutable_mid_to_track_id())["0"] = "TR_mic";
    return request;
}

// Carries the same id as offer(), 1. Repeated mutable_answer() calls return the same submessage,
// so the three setters fill one description.
livekit::SignalResponse answer() {
    livekit::SignalResponse response;
    response.mutable_answer()->set_type("answer");
    response.mutable_answer()->set_sdp(kAnswerSdp);
    response.mutable_answer()->set_id(1);
    return response;
}

// The candidate is itself JSON text held in a string field. The expected JSON therefore escapes
// its inner quotes as \", and the reader must hand back the string undecoded, not a nested object.
livekit::SignalRequest trickle() {
    livekit::SignalRequest request;
    request.mutable_trickle()->set_candidateinit(
        R"({"candidate":"candidate:1 1 udp 2122260223 127.0.0.1 54321 typ host","sdpMid":"0","sdpMLineIndex":0})");
    // SUBSCRIBER is not the enum's zero value, so the target is written to the wire and named in
    // the JSON.
    request.mutable_trickle()->set_target(livekit::SUBSCRIBER);
    return request;
}

// The type (AUDIO) and stereo (false) are the defaults: nothing on the wire, and the package
// must read them as such.
livekit::SignalRequest addMicrophone() {
    // Of the six fields set below, four appear in the expected JSON: cid, name, source and
    // disableDtx.
    livekit::SignalRequest request;
    auto* track = request.mutable_add_track();
    track->set_cid("microphone-1");
    track->set_name("microphone");
    track->set_type(livekit::AUDIO);
    track->set_source(livekit::MICROPHONE);
    track->set_disable_dtx(true);
    track->set_stereo(false);
    return request;
}

// Uses the cid from addMicrophone(), "microphone-1", next to the sid TR_mic, so the pair shows a
// client-chosen id being matched with the server's id.
livekit::SignalResponse trackPublished() {
    livekit::SignalResponse response;
    auto* published = response.mutable_track_published();
    published->set_cid("microphone-1");
    auto* track = published->mutable_track();
    track->set_sid("TR_mic");
    track->set_name("microphone");
    track->set_source(livekit::MICROPHONE);
    track->set_mime_type("audio/opus");
    track->set_disable_dtx(true);
    // A repeated enum turns into an array of names in the order added: ["TF_NO_DTX", "TF_STEREO"].
    track->add_audio_features(livekit::TF_NO_DTX);
    track->add_audio_features(livekit::TF_STEREO);
    return response;
}

// One update with a departure and an arrival. The second mutable_update() returns the submessage
// already begun, so Zoë is appended after the participant who left rather than replacing him.
livekit::SignalResponse participantUpdate() {
    livekit::SignalResponse response;
    auto* left = response.mutable_update()->add_participants();
    left->set_sid("PA_other");
    left->set_identity("user-9");
    left->set_state(livekit::ParticipantInfo::DISCONNECTED);
    left->set_disconnect_reason(livekit::CLIENT_INITIATED);
    auto* joined = response.mutable_update()->add_participants();
    joined->set_sid("PA_new");
    joined->set_identity("user-11");
    joined->set_name("Zoë");
    joined->set_state(livekit::ParticipantInfo::JOINED);
    joined->set_version(3);
    joined->set_is_publisher(true);
    auto* track = joined->add_tracks();
    track->set_sid("TR_new");
    track->set_source(livekit::MICROPHONE);
    track->set_muted(true);
    return response;
}

// The second speaker has only a sid: its level 0 and active false are defaults, so the expected
// entry is just {"sid": "PA_other"}. The level 0.5 has an exact binary form, so float and JSON
// number agree without rounding.
livekit::SignalResponse speakersChanged() {
    livekit::SignalResponse response;
    auto* speaking = response.mutable_speakers_changed()->add_speakers();
    speaking->set_sid("PA_me");
    speaking->set_level(0.5f);
    speaking->set_active(true);
    response.mutable_speakers_changed()->add_speakers()->set_sid("PA_other");
    return response;
}

// Both fields are 64-bit, so even the small rtt is a string in the JSON: "42", not 42.
livekit::SignalRequest pingRequest() {
    livekit::SignalRequest request;
    request.mutable_ping_req()->set_timestamp(1718000000123);
    request.mutable_ping_req()->set_rtt(42);
    return request;
}

// Returns the timestamp of pingRequest() as the last ping and adds one that is 27 higher (…150
// against …123). Both exceed 32 bits, so a reader that narrows them would fail this case.
livekit::SignalResponse pongResponse() {
    livekit::SignalResponse response;
    response.mutable_pong_resp()->set_last_ping_timestamp(1718000000123);
    response.mutable_pong_resp()->set_timestamp(1718000000150);
    return response;
}

// DISCONNECT is the action's zero value, so setting it leaves no trace in the bytes, and the
// expected JSON has only the reason. leaveToReconnect() covers an action that does show.
livekit::SignalRequest leaveRequest() {
    livekit::SignalRequest request;
    request.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
    request.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    return request;
}

// The server asks the client to come back, with the regions to try.
livekit::SignalResponse leaveToReconnect() {
    // Regions nest two levels deep, a message holding a repeated field, hence "regions":
    // {"regions": [...]} in the JSON. The distance is 64-bit and is written as "1200".
    livekit::SignalResponse response;
    auto* leave = response.mutable_leave();
    leave->set_can_reconnect(true);
    leave->set_reason(livekit::SERVER_SHUTDOWN);
    leave->set_action(livekit::LeaveRequest::RECONNECT);
    auto* region = leave->mutable_regions()->add_regions();
    region->set_region("eu-central");
    region->set_url("wss://eu.example.test");
    region->set_distance(1200);
    return response;
}

// The oneof member is a plain string rather than a message, so it is set directly and its JSON
// value is a bare string instead of an object.
livekit::SignalResponse refreshToken() {
    livekit::SignalResponse response;
    response.set_refresh_token("header.claims.signature");
    return response;
}

livekit::SignalResponse connectionQuality() {
    livekit::SignalResponse response;
    auto* mine = response.mutable_connection_quality()->add_updates();
    mine->set_participant_sid("PA_me");
    mine->set_quality(livekit::EXCELLENT);
    mine->set_score(4.5f);
    auto* theirs = response.mutable_connection_quality()->add_updates();
    theirs->set_participant_sid("PA_other");
    theirs->set_quality(livekit::LOST);
    theirs->set_score(1.25f);
    return response;
}

// Muted is set to true because false would be left out of both the bytes and the JSON.
livekit::SignalRequest mute() {
    livekit::SignalRequest request;
    request.mutable_mute()->set_sid("TR_mic");
    request.mutable_mute()->set_muted(true);
    return request;
}

} // namespace

// Builds the table afresh on each call, in the order of the entries below. To add a case, write a
// builder and one entry with its JSON.
std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    const auto entry = [&cases](const char* name, const auto& message, const char* expectedJson) {
        using Signal = std::decay_t<decltype(message)>;
        // The parameter is a const reference, so its decltype has to be decayed first; without
        // that the comparison would never match and requests would be labelled "response" too.
        const char* kind = std::is_same_v<Signal, livekit::SignalRequest> ? "request" : "response";
        // Serialized bytes may contain zeros, so they are copied by length through std::string.
        // The JSON is copied up to its terminating zero, which suits text.
        cases.push_back({QString::fromUtf8(name), QString::fromLatin1(kind),
                         QByteArray::fromStdString(message.SerializeAsString()), QByteArray(expectedJson)});
    };
    entry("join", joinResponse(), kJoinJson);
    entry("offer", offer(), R"({"offer": {"type": "offer", "id": 1, "midToTrackId": {"0": "TR_mic"},
        "sdp": "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"}})");
    entry(
        "answer", answer(),
        R"({"answer": {"type": "answer", "id": 1, "sdp": "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"}})");
    entry("trickle", trickle(), R"({"trickle": {"target": "SUBSCRIBER",
        "candidateInit": "{\"candidate\":\"candidate:1 1 udp 2122260223 127.0.0.1 54321 typ host\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}"}})");
    // Type and stereo are absent on purpose, since addMicrophone() gives them their default
    // values.
    entry(
        "add microphone track", addMicrophone(),
        R"({"addTrack": {"cid": "microphone-1", "name": "microphone", "source": "MICROPHONE", "disableDtx": true}})");
    entry("track published", trackPublished(), R"({"trackPublished": {"cid": "microphone-1",
        "track": {"sid": "TR_mic", "name": "microphone", "source": "MICROPHONE", "mimeType": "audio/opus",
                  "disableDtx": true, "audioFeatures": ["TF_NO_DTX", "TF_STEREO"]}}})");
    entry("participant update", participantUpdate(), R"({"update": {"participants": [
        {"sid": "PA_other", "identity": "user-9", "state": "DISCONNECTED", "disconnectReason": "CLIENT_INITIATED"},
        {"sid": "PA_new", "identity": "user-11", "name": "Zoë", "state": "JOINED", "version": 3, "isPublisher": true,
         "tracks": [{"sid": "TR_new", "source": "MICROPHONE", "muted": true}]}]}})");
    entry(
        "speakers changed", speakersChanged(),
        R"({"speakersChanged": {"speakers": [{"sid": "PA_me", "level": 0.5, "active": true}, {"sid": "PA_other"}]}})");
    entry("ping", pingRequest(), R"({"pingReq": {"timestamp": "1718000000123", "rtt": "42"}})");
    entry("pong", pongResponse(),
          R"({"pongResp": {"lastPingTimestamp": "1718000000123", "timestamp": "1718000000150"}})");
    entry("leave", leaveRequest(), R"({"leave": {"reason": "CLIENT_INITIATED"}})");
    entry("leave to reconnect (from the server)", leaveToReconnect(), R"({"leave": {"canReconnect": true,
        "reason": "SERVER_SHUTDOWN", "action": "RECONNECT",
        "regions": {"regions": [{"region": "eu-central", "url": "wss://eu.example.test", "distance": "1200"}]}}})");
    entry("refresh token", refreshToken(), R"({"refreshToken": "header.claims.signature"})");
    entry("connection quality", connectionQuality(), R"({"connectionQuality": {"updates": [
        {"participantSid": "PA_me", "quality": "EXCELLENT", "score": 4.5},
        {"participantSid": "PA_other", "quality": "LOST", "score": 1.25}]}})");
    entry("mute", mute(), R"({"mute": {"sid": "TR_mic", "muted": true}})");
    return cases;
}
