// The panel's queue of posted updates on its own: what is still queued when
// it goes, many posting threads, the discard, the applied count, the message
// thread's own posts and texts of every length, through the real message loop.
#include "MessageLoop.h"
#include "UpdateQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <thread>

TEST (UpdateQueue, UpdatesStillQueuedWhenTheQueueGoesNeverRun)
{
    juce::Label label;

    {
        UpdateQueue queue;
        PostedUpdate update;
        update.kind = PostedUpdate::Kind::labelText;
        update.target = &label;
        update.text = "too late";
        queue.post (update);
    }

    // Anything the queue had posted would be delivered before this marker.
    std::atomic<bool> marker { false };
    juce::MessageManager::callAsync ([&marker] { marker = true; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return marker.load(); }));
    EXPECT_EQ (label.getText(), juce::String());
}

// Several threads post at once, tens of thousands of updates each:
// every update lands once, and each thread's updates land in the order it
// posted them. Each update flips its thread's own button, so a lost or
// overtaken update leaves a repeated state, which changes nothing and shows
// as a missing change.
TEST (UpdateQueue, UpdatesFromSeveralThreadsAllLandInEachThreadsOrder)
{
    struct ChangeCounter final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button*) override { ++changes; }
        int changes = 0;
    };

    constexpr int threads = 4, flipsEach = 20000;
    UpdateQueue queue;
    juce::OwnedArray<juce::TextButton> buttons;
    std::vector<ChangeCounter> counters (threads);

    for (int t = 0; t < threads; ++t)
        buttons.add (new juce::TextButton())->addListener (&counters[(size_t) t]);

    std::atomic<int> finished { 0 };
    std::vector<std::thread> posters;

    for (int t = 0; t < threads; ++t)
    {
        posters.emplace_back ([&, t] {
            for (int i = 0; i < flipsEach; ++i)
            {
                PostedUpdate update;
                update.kind = PostedUpdate::Kind::buttonState;
                update.target = buttons[t];
                update.state = i % 2 == 0 ? juce::Button::buttonDown : juce::Button::buttonNormal;
                queue.post (std::move (update));
            }

            ++finished;
        });
    }

    const auto allLanded = [&] {
        return finished.load() == threads
               && std::all_of (counters.begin(), counters.end(), [] (const ChangeCounter& c) { return c.changes >= flipsEach; });
    };
    EXPECT_TRUE (runMessageLoopUntil (allLanded, 120000));

    for (auto& poster : posters)
        poster.join();

    // Nothing more is on its way.
    runMessageLoopUntil ([] { return false; }, 200);

    for (int t = 0; t < threads; ++t)
    {
        EXPECT_EQ (counters[(size_t) t].changes, flipsEach) << "thread " << t;
        EXPECT_EQ (buttons[t]->getState(), juce::Button::buttonNormal) << "thread " << t;
        buttons[t]->removeListener (&counters[(size_t) t]);
    }
}

// The restart drops the backlog ahead of it: everything posted before the
// discard (here a few thousand) never runs, what is posted after it
// runs, and a poster that keeps posting meanwhile cannot hold the discard up.
TEST (UpdateQueue, ADiscardDropsWhatWasPostedBeforeItAndKeepsWhatComesAfter)
{
    struct ChangeCounter final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button*) override { ++changes; }
        int changes = 0;
    };

    UpdateQueue queue;
    juce::TextButton before, after, flooded;
    ChangeCounter beforeChanges, afterChanges;
    before.addListener (&beforeChanges);
    after.addListener (&afterChanges);

    const auto flip = [&queue] (juce::Button& button, int i) {
        PostedUpdate update;
        update.kind = PostedUpdate::Kind::buttonState;
        update.target = &button;
        update.state = i % 2 == 0 ? juce::Button::buttonDown : juce::Button::buttonNormal;
        queue.post (std::move (update));
    };

    for (int i = 0; i < 3000; ++i)
        flip (before, i);

    std::atomic<bool> stop { false };
    std::thread poster ([&] {
        for (int i = 0; ! stop.load(); ++i)
            flip (flooded, i);
    });

    queue.discardPending();
    flip (after, 0);
    stop = true;
    poster.join();

    EXPECT_TRUE (runMessageLoopUntil ([&] { return afterChanges.changes == 1; }, 60000));
    runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (beforeChanges.changes, 0);
    EXPECT_EQ (afterChanges.changes, 1);
    before.removeListener (&beforeChanges);
    after.removeListener (&afterChanges);
}

// The count of applied updates, by which the window tells that its message
// thread has been kept busy: it grows by one for each update that runs, as it
// runs, and by nothing for updates dropped or while nothing is posted.
TEST (UpdateQueue, TheAppliedCountGrowsByEachUpdateThatRunsAndOnlyThen)
{
    UpdateQueue queue;
    juce::Label label;
    const auto show = [&queue, &label] (int i) {
        PostedUpdate update;
        update.kind = PostedUpdate::Kind::labelText;
        update.target = &label;
        update.text = juce::String (i);
        queue.post (std::move (update));
    };

    EXPECT_EQ (queue.getAppliedCount(), 0u);

    for (int i = 0; i < 5; ++i)
        show (i);

    EXPECT_EQ (queue.getAppliedCount(), 0u) << "counted before the loop ran them";
    ASSERT_TRUE (runMessageLoopUntil ([&] { return label.getText() == "4"; }));
    EXPECT_EQ (queue.getAppliedCount(), 5u);

    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (queue.getAppliedCount(), 5u) << "grew with nothing posted";

    show (5);
    queue.discardPending();
    show (6);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return label.getText() == "6"; }));
    runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (queue.getAppliedCount(), 6u) << "a dropped update was counted";
}

// What another thread hands over and what the message thread posts itself
// take different roads; the order of posting holds across them. Each side's
// batch is larger than one ring of the queue, so the other threads' updates
// cross from one ring to the next on the way. The message thread's marker
// must run after every update handed over before it and before any handed
// over after it.
TEST (UpdateQueue, AnUpdateOfTheMessageThreadRunsBetweenWhatOthersPostedBeforeAndAfterIt)
{
    struct ChangeCounter final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button*) override { ++changes; }
        int changes = 0;
    };

    constexpr int flipsEach = 40000;
    UpdateQueue queue;
    juce::TextButton before, marker, after;
    ChangeCounter beforeChanges, afterChanges;
    before.addListener (&beforeChanges);
    after.addListener (&afterChanges);

    // What the two batches had delivered when the marker ran.
    int beforeAtMarker = -1, afterAtMarker = -1;
    struct MarkerWatch final : juce::Button::Listener
    {
        std::function<void()> onChange;
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button*) override { onChange(); }
    } markerWatch;
    markerWatch.onChange = [&] {
        beforeAtMarker = beforeChanges.changes;
        afterAtMarker = afterChanges.changes;
    };
    marker.addListener (&markerWatch);

    const auto flipFromAnotherThread = [&queue] (juce::Button& button) {
        std::thread poster ([&queue, &button] {
            for (int i = 0; i < flipsEach; ++i)
            {
                PostedUpdate update;
                update.kind = PostedUpdate::Kind::buttonState;
                update.target = &button;
                update.state = i % 2 == 0 ? juce::Button::buttonDown : juce::Button::buttonNormal;
                queue.post (std::move (update));
            }
        });
        poster.join();
    };

    // The loop does not run until everything is posted.
    flipFromAnotherThread (before);
    PostedUpdate press;
    press.kind = PostedUpdate::Kind::buttonState;
    press.target = &marker;
    press.state = juce::Button::buttonDown;
    queue.post (std::move (press));
    flipFromAnotherThread (after);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return afterChanges.changes == flipsEach; }, 120000));
    EXPECT_EQ (beforeChanges.changes, flipsEach);
    EXPECT_EQ (marker.getState(), juce::Button::buttonDown);
    EXPECT_EQ (beforeAtMarker, flipsEach) << "the marker overtook what was handed over before it";
    EXPECT_EQ (afterAtMarker, 0) << "what was handed over after the marker overtook it";

    before.removeListener (&beforeChanges);
    after.removeListener (&afterChanges);
    marker.removeListener (&markerWatch);
}

// A poster other than the message thread posts the callback only when the
// queue is idle: after each time the queue has gone idle, what another
// thread hands over still lands.
TEST (UpdateQueue, WhatAnotherThreadHandsOverAfterTheQueueWentIdleStillLands)
{
    UpdateQueue queue;
    juce::Label label;

    for (int round = 0; round < 5; ++round)
    {
        const auto text = "round " + juce::String (round);
        std::thread poster ([&queue, &label, text] {
            PostedUpdate update;
            update.kind = PostedUpdate::Kind::labelText;
            update.target = &label;
            update.text = text;
            queue.post (std::move (update));
        });
        poster.join();

        EXPECT_TRUE (runMessageLoopUntil ([&] { return label.getText() == text; }, 5000)) << text;

        // Long enough for the queue to have found nothing more and gone idle.
        runMessageLoopFor (50);
    }

    EXPECT_EQ (queue.getAppliedCount(), 5u);
}

// A label text from another thread reaches its label whole, whatever its
// length and wherever it ends, also from a slot the queue used before: the
// poster is paced so that the message thread keeps up and the queue comes
// round to its slots again. Each update has a label of its own, so that
// every text is looked at.
TEST (UpdateQueue, ALabelTextFromAnotherThreadArrivesWholeWhateverItsLength)
{
    const std::vector<juce::String> texts {
        "",
        "CC 127: 127",
        juce::String::repeatedString ("x", 30),
        juce::String::repeatedString ("x", 31),
        juce::String::repeatedString ("x", 32),
        juce::String::repeatedString ("x", 30) + juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")),
        juce::String::repeatedString ("long text ", 20),
    };
    constexpr int total = 21000; // more than the queue holds before it uses a slot again
    const auto textFor = [&] (int n) { return texts[(size_t) n % texts.size()]; };

    UpdateQueue queue;
    juce::OwnedArray<juce::Label> labels;

    for (int n = 0; n < total; ++n)
        labels.add (new juce::Label());

    std::thread poster ([&] {
        for (int n = 0; n < total; ++n)
        {
            PostedUpdate update;
            update.kind = PostedUpdate::Kind::labelText;
            update.target = labels[n];
            update.text = textFor (n);
            queue.post (std::move (update));

            if (n % 700 == 699)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const auto allRan = runMessageLoopUntil ([&] { return queue.getAppliedCount() == (std::uint64_t) total; }, 20000);
    poster.join();
    ASSERT_TRUE (allRan) << queue.getAppliedCount() << " of " << total << " ran";

    int wrong = 0;

    for (int n = 0; n < total; ++n)
        if (labels[n]->getText() != textFor (n) && ++wrong <= 5)
            ADD_FAILURE() << "update " << n << ": \"" << labels[n]->getText() << "\" instead of \"" << textFor (n) << "\"";

    EXPECT_EQ (wrong, 0) << "of " << total << " texts";
}

// The message thread held while another thread posts more than three rings'
// worth (a ring holds 16,384 updates): the poster never waits, and once the
// message thread runs every update lands once, in the order posted. Each
// update flips one of three buttons, picked at random, so that the order of
// the flips the buttons report is the order the updates ran in; a lost
// update leaves its button's next flip a repeat, which reports nothing.
TEST (UpdateQueue, MoreThanARingsWorthPostedWhileTheMessageThreadIsHeldAllLandInOrder)
{
    struct FlipRecorder final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button* button) override { flips.push_back (button); }
        std::vector<juce::Button*> flips;
    } recorder;

    constexpr int updates = 50000;
    juce::OwnedArray<juce::TextButton> buttons;

    for (int b = 0; b < 3; ++b)
        buttons.add (new juce::TextButton())->addListener (&recorder);

    std::vector<juce::Button*> posted;
    std::mt19937 random (34);
    std::uniform_int_distribution<int> pick (0, 2);
    std::vector<bool> down (3, false);
    UpdateQueue queue;

    // Built here, posted from the other thread: the message thread does
    // nothing while it posts, not even run its loop.
    std::vector<PostedUpdate> toPost;

    for (int i = 0; i < updates; ++i)
    {
        const auto b = pick (random);
        down[(size_t) b] = ! down[(size_t) b];
        PostedUpdate update;
        update.kind = PostedUpdate::Kind::buttonState;
        update.target = buttons[b];
        update.state = down[(size_t) b] ? juce::Button::buttonDown : juce::Button::buttonNormal;
        toPost.push_back (update);
        posted.push_back (buttons[b]);
    }

    std::thread poster ([&] {
        for (auto& update : toPost)
            queue.post (std::move (update));
    });
    poster.join();
    EXPECT_TRUE (recorder.flips.empty()) << "updates ran before the message thread was let go";

    // Until all have run, or none has for half a second (what was lost
    // never comes); the limit only guards against a hang.
    auto lastCount = recorder.flips.size();
    auto lastProgress = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        if (recorder.flips.size() != lastCount)
        {
            lastCount = recorder.flips.size();
            lastProgress = juce::Time::getMillisecondCounter();
        }

        return lastCount >= (size_t) updates || juce::Time::getMillisecondCounter() - lastProgress > 500;
    },
                                      60000));
    runMessageLoopFor (100); // nothing more is on its way

    EXPECT_EQ (recorder.flips.size(), (size_t) updates);
    const auto firstOutOfOrder = std::mismatch (posted.begin(), posted.end(), recorder.flips.begin(), recorder.flips.end()).first - posted.begin();
    EXPECT_EQ (firstOutOfOrder, updates) << "the updates ran in another order from update " << firstOutOfOrder;

    for (auto* button : buttons)
        button->removeListener (&recorder);
}
