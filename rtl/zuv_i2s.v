// The audio interface towards both codecs: standard I2S, LRCLK low = left, MSB first, a
// channel's data bits from the second BCLK after its LRCLK edge. 24 bits are sent and taken per
// channel; bits after a shorter word are ignored by the DAC (it keeps the top bits it is set up
// for), and a shorter ADC word arrives with zeros below it. clk is the codecs' master clock.
//
// MASTER = 0 (slave, the default): BCLK and LRCLK come from a codec (bclk_in, lrclk_in); bclk_out
// and lrclk_out are 0 and clocks_driven is 0. BCLK, LRCLK and SDIN go through the same two
// flip-flops, so at a BCLK rise as seen in clk (two to three clocks after the real one) LRCLK and
// SDIN read as they were within one clock after it: both change at the falling edges, two clocks
// either side with a BCLK of four clocks (64 fs from a 256 fs master clock), so they are stable
// there. SDOUT changes on the clock after a rise is seen, two to three clocks after the real rise
// on which the DAC took the previous bit, and holds until at least one clock before the next. Until the clocks start nothing happens and
// SDOUT stays 0; without a BCLK rise for STOP_CLOCKS clocks, the clocks count as stopped: SDOUT
// goes to 0 and everything waits again for a first LRCLK fall. A frame is whole when both its
// channels had their 24 data bits since an LRCLK edge; one that is not (a glitch, a start or a
// stop in its middle) is not handed on, and the frame sent after it is silent.
//
// MASTER = 1: the design makes the clocks, BCLK = clk / 4 (64 fs) and LRCLK = clk / 256 (fs),
// on bclk_out and lrclk_out with clocks_driven 1; bclk_in and lrclk_in are not used. BCLK,
// LRCLK and SDOUT change on BCLK's falling edge; SDIN is sampled on its rising edge. While rst is
// high BCLK and LRCLK are high; the first clock edge after it makes LRCLK fall and starts frame 0.
//
// Either way: at the start of every frame (the LRCLK fall), the words out_left/out_right are
// taken to be sent in it, and frame_start is high for one clock with in_left/in_right holding
// the frame just received in whole (not before one has been). clocks_running is 1 while the
// clocks run; frames_dropped counts the frames not handed on since the clocks first started
// (wraps at 32 bits).
`default_nettype none

module zuv_i2s #(
    parameter integer MASTER      = 0,
    parameter [7:0]   STOP_CLOCKS = 8'd32
) (
    input  wire        clk,
    input  wire        rst,
    input  wire        bclk_in,
    input  wire        lrclk_in,
    input  wire        sdin,
    input  wire [23:0] out_left,
    input  wire [23:0] out_right,
    output wire        bclk_out,
    output wire        lrclk_out,
    output wire        clocks_driven,
    output reg         sdout,
    output reg         frame_start,
    output reg  [23:0] in_left,
    output reg  [23:0] in_right,
    output reg         clocks_running,
    output reg  [31:0] frames_dropped
);
    localparam [4:0] FIRST_DATA = 5'd1;   // a channel's first data bit: the second BCLK of it
    localparam [4:0] LAST_DATA = 5'd24;   // and its last, 24 bits on
    localparam [5:0] NO_EDGE = 6'd63;     // rises counted since an LRCLK edge: none seen yet

    generate
        if (MASTER != 0) begin : g_master
            reg  [7:0]  phase;  // clock within the frame; bit 1 is BCLK, bit 7 is LRCLK
            reg  [47:0] shift;  // left then right word being sent
            wire [7:0]  next = phase + 8'd1;
            wire [4:0]  slot = phase[6:2];
            wire [4:0]  next_slot = next[6:2];
            localparam [7:0] PHASE_LAST = 8'hFF;     // the frame's last clock (LRCLK falls after it)
            localparam [7:0] PHASE_BEFORE = 8'hFE;   // the one before it
            localparam [1:0] BCLK_RISES = 2'd1;      // phase[1:0] at an edge that makes BCLK rise
            localparam [1:0] BCLK_FALLS = 2'd3;      // and fall
            wire        data_slot = slot >= FIRST_DATA && slot <= LAST_DATA;
            wire        next_data_slot = next_slot >= FIRST_DATA && next_slot <= LAST_DATA;

            // The clock lines are the design's own here.
            /* verilator lint_off UNUSEDSIGNAL */
            wire clock_inputs = bclk_in | lrclk_in;
            /* verilator lint_on UNUSEDSIGNAL */

            assign bclk_out = phase[1];
            assign lrclk_out = phase[7];
            assign clocks_driven = 1'b1;

            always @(posedge clk) begin
                if (rst) begin
                    phase <= PHASE_LAST;
                    shift <= 48'd0;
                    sdout <= 1'b0;
                    frame_start <= 1'b0;
                    in_left <= 24'd0;
                    in_right <= 24'd0;
                    clocks_running <= 1'b0;
                    frames_dropped <= 32'd0;
                end else begin
                    phase <= next;
                    clocks_running <= 1'b1;
                    frame_start <= phase == PHASE_BEFORE;
                    if (phase[1:0] == BCLK_RISES && data_slot) begin
                        // BCLK rises at this edge
                        if (phase[7]) in_right <= {in_right[22:0], sdin};
                        else in_left <= {in_left[22:0], sdin};
                    end
                    if (phase[1:0] == BCLK_FALLS) begin
                        // BCLK falls at this edge
                        if (phase == PHASE_LAST) begin
                            shift <= {out_left, out_right};
                            sdout <= 1'b0;
                        end else if (next_data_slot) begin
                            sdout <= shift[47];
                            shift <= {shift[46:0], 1'b0};
                        end else
                            sdout <= 1'b0;
                    end
                end
            end
        end else begin : g_slave
            // Lines as seen in clk: [0] the first flip-flop, [1] the second, bclk_s[2] the one
            // before it (for the edge).
            reg [2:0] bclk_s;
            reg [1:0] lrclk_s, sdin_s;
            wire      rise = bclk_s[1] && !bclk_s[2];
            wire      lr = lrclk_s[1];

            reg        lr_last;     // LRCLK at the last rise
            reg        counting;    // an LRCLK edge was seen since the clocks started
            reg  [5:0] pos;         // rises since that edge (0 = the one after it), held at 63
            reg        left_whole;  // the left channel of the frame under way had its bits
            reg        framed;      // a frame has begun since the clocks started
            reg        fresh;       // the words taken at the last frame start are results
            reg  [7:0] idle;        // clocks since the last rise
            reg [23:0] rx_left, rx_right, tx_left, tx_right;

            wire       edge_now = rise && lr != lr_last;
            wire [5:0] pos_now = edge_now ? 6'd0 : pos == NO_EDGE ? pos : pos + 6'd1;
            wire       slot_whole = counting && pos >= {1'b0, LAST_DATA};  // the slot that ends at edge_now
            wire       frame_now = edge_now && !lr;             // LRCLK fell: a frame begins
            wire       whole = framed && left_whole && slot_whole;
            wire [23:0] tx_left_now = frame_now ? (fresh ? out_left : 24'd0) : tx_left;
            wire [23:0] tx_right_now = frame_now ? (fresh ? out_right : 24'd0) : tx_right;
            // The bit the DAC takes at the next rise: data position pos_now + 1 of this channel.
            // Before an LRCLK edge pos is NO_EDGE, so no bit is sent or taken.
            wire [5:0] bit_pos = pos_now + 6'd1;
            wire [4:0] bit_index = LAST_DATA - bit_pos[4:0];
            wire       send_bit = bit_pos >= {1'b0, FIRST_DATA} && bit_pos <= {1'b0, LAST_DATA} &&
                                  (lr ? tx_right_now[bit_index] : tx_left_now[bit_index]);
            wire [4:0] rx_index = LAST_DATA - pos_now[4:0];
            wire       rx_bit = pos_now >= {1'b0, FIRST_DATA} && pos_now <= {1'b0, LAST_DATA};

            assign bclk_out = 1'b0;
            assign lrclk_out = 1'b0;
            assign clocks_driven = 1'b0;

            always @(posedge clk) begin
                if (rst) begin
                    bclk_s <= 3'b111;  // a line held high is no rise
                    lrclk_s <= 2'b00;
                    sdin_s <= 2'b00;
                    lr_last <= 1'b0;
                    counting <= 1'b0;
                    pos <= NO_EDGE;
                    left_whole <= 1'b0;
                    framed <= 1'b0;
                    fresh <= 1'b0;
                    idle <= 8'd0;
                    rx_left <= 24'd0;
                    rx_right <= 24'd0;
                    tx_left <= 24'd0;
                    tx_right <= 24'd0;
                    sdout <= 1'b0;
                    frame_start <= 1'b0;
                    in_left <= 24'd0;
                    in_right <= 24'd0;
                    clocks_running <= 1'b0;
                    frames_dropped <= 32'd0;
                end else begin
                    bclk_s <= {bclk_s[1:0], bclk_in};
                    lrclk_s <= {lrclk_s[0], lrclk_in};
                    sdin_s <= {sdin_s[0], sdin};
                    frame_start <= 1'b0;
                    if (rise) begin
                        idle <= 8'd0;
                        clocks_running <= 1'b1;
                        lr_last <= lr;
                        pos <= pos_now;
                        if (edge_now)
                            counting <= 1'b1;
                        if (rx_bit) begin
                            if (lr) rx_right[rx_index] <= sdin_s[1];
                            else rx_left[rx_index] <= sdin_s[1];
                        end
                        if (edge_now && lr)
                            left_whole <= slot_whole;
                        if (frame_now) begin
                            framed <= 1'b1;
                            fresh <= whole;
                            tx_left <= tx_left_now;
                            tx_right <= tx_right_now;
                            if (whole) begin
                                frame_start <= 1'b1;
                                in_left <= rx_left;
                                in_right <= rx_right;
                            end else if (framed)
                                frames_dropped <= frames_dropped + 32'd1;
                        end
                        sdout <= send_bit;
                    end else if (idle != STOP_CLOCKS) begin
                        idle <= idle + 8'd1;
                    end else if (clocks_running) begin
                        // The clocks stopped: the frame under way is lost.
                        clocks_running <= 1'b0;
                        counting <= 1'b0;
                        pos <= NO_EDGE;
                        left_whole <= 1'b0;
                        fresh <= 1'b0;
                        sdout <= 1'b0;
                        if (framed)
                            frames_dropped <= frames_dropped + 32'd1;
                        framed <= 1'b0;
                    end
                end
            end
        end
    endgenerate
endmodule

`default_nettype wire
