#pragma once

#include "core/keyed_list_model.h"

namespace zephrin {

class VoiceStore;

// The voice session's participants as the views list them, one row per user in the store's
// order; a join inserts one row, a speaking or mute change updates one row.
class VoiceParticipantListModel : public KeyedListModel {
    Q_OBJECT

public:
    explicit VoiceParticipantListModel(const VoiceStore& store, QObject* parent = nullptr);

private:
    void rebuild();

    const VoiceStore& m_store;
};

} // namespace zephrin
