"""A hub and two leaves on 127.0.0.1, each a board with d_echo, dcmail and crashmail, binkd between
them, sharing many areas: every message reaches every node exactly once, through runs killed at each
step of the cycle, a link cut in mid-session, a packet sent twice and an area the hub had not linked.
DRAVELON_HUB_SCALE=hub (make test-hub) runs it at a hub's size: 100 areas, thousands of messages."""
import os
import shutil
import tempfile
import unittest

from dravelon import ftn_hub

WHY_NOT = ftn_hub.available()
HUB_SIZE = os.environ.get("DRAVELON_HUB_SCALE") == "hub"
AREAS = int(os.environ.get("DRAVELON_HUB_AREAS", 100 if HUB_SIZE else 12))
PER_AREA = int(os.environ.get("DRAVELON_HUB_PER_AREA", 60 if HUB_SIZE else 2))   # a node's messages per area per batch


@unittest.skipIf(WHY_NOT, WHY_NOT)
class HubTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.net = ftn_hub.HubNetwork(self.tmp.name, AREAS, cut_leaves=(0,))
        self.net.__enter__()
        self.addCleanup(self.net.close)
        self.hub, self.leaves = self.net.hub, self.net.leaves
        self.expected = {base: [] for _, base in self.net.areas}
        self.batches = 0

    def write_batch(self, node):
        """PER_AREA new messages in every area on node, their subjects remembered."""
        self.batches += 1
        for _, base in self.net.areas:
            messages = [("Writer %d" % k, "%s b%d m%d %s" % (node.name, self.batches, k, base),
                         ["Line %d of batch %d" % (k, self.batches)]) for k in range(PER_AREA)]
            node.post(base, messages)
            self.expected[base] += [m[1].encode() for m in messages]

    def settle(self, rounds=3):
        for _ in range(rounds):
            self.net.round()
            if self.net.quiet():
                return
        self.assertTrue(self.net.quiet(), [(n.name, n.waiting(), n.inbound_packets()) for n in self.net.nodes])

    def assert_every_message_once_everywhere(self):
        for node in self.net.nodes:
            for _, base in self.net.areas:
                got = node.subjects(base)
                self.assertEqual(sorted(got), sorted(self.expected[base]), "%s %s" % (node.name, base))

    def test_mail_reaches_every_node_once_through_kills_a_cut_link_a_resend_and_an_unlinked_area(self):
        # the plain cycle, both leaves writing
        self.write_batch(self.leaves[0])
        self.write_batch(self.leaves[1])
        self.settle()
        self.assert_every_message_once_everywhere()

        # a run killed at each step around crashmail, on the hub and on a leaf that gets forwarded
        # mail; the next runs bring everything, once
        kill_file = os.path.join(self.tmp.name, "kill-at")
        steps = [(self.hub, step) for step in ("TOSS-before", "TOSS-after", "SCAN-before", "SCAN-after")]
        steps += [(self.leaves[1], "TOSS-before"), (self.leaves[1], "TOSS-after"), (self.leaves[0], "SCAN-after")]
        for number, (victim, step) in enumerate(steps):
            with self.subTest(node=victim.name, step=step):
                self.write_batch(self.leaves[number % 2])
                self.write_batch(self.hub)
                for leaf in self.leaves:
                    if victim is leaf and step.startswith("SCAN"):
                        self.write_batch(leaf)
                        with open(kill_file, "w") as f:
                            f.write(step)
                        self.assertEqual(leaf.cycle_killed(kill_file), -9)
                        os.remove(kill_file)
                    leaf.cycle()
                    self.net.call(leaf)
                with open(kill_file, "w") as f:
                    f.write(step if victim is self.hub else "")
                self.assertEqual(self.hub.cycle_killed(kill_file), -9 if victim is self.hub else 0)
                if victim is not self.hub:
                    self.net.call(victim)
                    with open(kill_file, "w") as f:
                        f.write(step)
                    self.assertEqual(victim.cycle_killed(kill_file), -9 if step.startswith("TOSS") else 0)
                os.remove(kill_file)
                self.settle()
                self.assert_every_message_once_everywhere()

        # a session cut in the middle of a packet, then the call again
        self.write_batch(self.leaves[0])
        self.leaves[0].cycle()
        sent = list(self.leaves[0].waiting())
        self.assertTrue(sent)
        cutter = self.net.cutters[self.leaves[0].name]
        cutter.cut_after = max(600, os.path.getsize(sent[0]) // 2)
        self.leaves[0].call(self.hub)      # binkd's status says nothing of a session cut short
        self.assertEqual(cutter.cuts, 1)
        self.assertEqual(self.leaves[0].waiting(), sent)      # not taken for delivered
        cutter.cut_after = None
        self.settle()
        self.assert_every_message_once_everywhere()

        # a packet the leaf sends a second time (kept as it went): stored once, forwarded once
        self.write_batch(self.leaves[1])
        self.leaves[1].cycle()
        packets = self.leaves[1].waiting()
        copies = os.path.join(self.tmp.name, "copies")
        os.makedirs(copies)
        for path in packets:
            shutil.copy(path, copies)
        self.settle()
        flow = os.path.join(self.leaves[1].ftn, "outbound", "00fa0001.flo")
        with open(flow, "a") as f:
            for name in sorted(os.listdir(copies)):
                again = os.path.join(self.leaves[1].ftn, "packets", "feed" + name[4:])
                shutil.copy(os.path.join(copies, name), again)
                f.write("^%s\n" % again)
        self.settle()
        self.assert_every_message_once_everywhere()
        with open(os.path.join(self.hub.board.home, "ECHO.LOG"), encoding="utf-8") as f:
            resent = AREAS * PER_AREA
            self.assertIn("crashmail TOSS: %d message(s) read, 0 imported, 0 to BAD, %d duplicate(s)" % (resent, resent),
                          f.read())

        # an area the hub did not link: its board's mail waits, the run says so, then goes once
        tag, base = self.net.areas[-1]
        self.hub.unlinked.add(tag)
        self.hub.configure(self.leaves, port=self.hub.port)
        self.write_batch(self.hub)
        status, _, err = self.hub.cycle(expect_ok=False)
        self.assertEqual(status, 1)
        self.assertIn("is no AREA of %s/crashmail.prefs" % self.hub.ftn, err)
        self.hub.unlinked.clear()
        self.hub.configure(self.leaves, port=self.hub.port)
        self.settle()
        self.assert_every_message_once_everywhere()


if __name__ == "__main__":
    unittest.main()
