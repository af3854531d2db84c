#include "link/Vorkabroadcaster.h"

void TVorkaBroadcaster::Subscribe(TSubscriber* subscriber) {
    Subscribers.push_back(subscriber);
}

void TVorkaBroadcaster::Broadcast(const TMsgBase& msg) {
    CurrentMessage = &msg;
    // The count is read again before every step: a handler may subscribe during delivery.
    for (size_t i = 0; i < Subscribers.size(); ++i) Subscribers[i]->Dispatch(msg);
}
