// The slot-0 filter on both channels: direct form I, Q24 coefficients, one multiplier shared
// by the ten products of a stereo sample.
//   acc = B0*x[n] + B1*x[n-1] + B2*x[n-2] + A1*y[n-1] + A2*y[n-2]   (exact, 60 bits)
//   y[n] = saturate24((acc + 2^23) >>> 24)
// The saturated output is what is fed back; the delay line survives coefficient changes and
// keeps running while muted (mute only zeroes what is sent).
//
// The multiplier's operands are registered (op_c, op_s, loaded on every clock) and so is its
// product: the DSP blocks it maps to take the operands into their own input registers, so every
// path into and out of them is one clock of the system clock.
//
// On a clock edge with start high the two input samples, the coefficients and the mute are
// taken; out_left is ready 8 clocks later and out_right 13 clocks later (both held until the
// next sample's results replace them). samples counts the starts and wraps at 32 bits.
`default_nettype none

module zuv_biquad (
    input  wire         clk,
    input  wire         rst,
    input  wire         start,
    input  wire [23:0]  in_left,
    input  wire [23:0]  in_right,
    input  wire [159:0] coeffs,     // B0 in bits 31..0, then B1, B2, A1, A2
    input  wire         mute,
    output reg  [23:0]  out_left,
    output reg  [23:0]  out_right,
    output reg  [31:0]  samples
);
    localparam signed [35:0] SAMPLE_MAX = 36'sd8388607;
    localparam signed [35:0] SAMPLE_MIN = -36'sd8388608;
    localparam signed [59:0] ROUND_HALF = 60'sd8388608;  // 2^23: half of the Q24 unit

    // The schedule: products 0..4 are the left channel's terms, 5..9 the right's. The operands
    // of product n go in at step n, its product comes out at step n + 1 and is summed at n + 2.
    localparam integer TERMS = 5;
    localparam [3:0] STEP_FIRST = 4'd0;      // product 0's operands go in
    localparam [3:0] STEP_RIGHT = 4'd5;      // product 5's: the right channel's first
    localparam [3:0] STEP_OPERANDS = 4'd9;   // product 9's: the last
    localparam [3:0] STEP_MUL_FIRST = 4'd1;  // product 0 comes out
    localparam [3:0] STEP_MUL_LAST = 4'd10;  // product 9 comes out
    localparam [3:0] STEP_SUM_LEFT = 4'd2;   // product 0 starts the left sum
    localparam [3:0] STEP_SUM_RIGHT = 4'd7;  // product 5 starts the right sum
    localparam [3:0] STEP_SUM_LAST = 4'd11;  // product 9 is summed
    localparam [3:0] STEP_LEFT_OUT = 4'd7;   // acc holds the whole left sum
    localparam [3:0] STEP_RIGHT_OUT = 4'd12; // acc holds the whole right sum
    localparam [3:0] STEP_IDLE = 4'd13;      // between samples
    // The terms of a channel, in the order of the sum (y[n-2], the last, is the default).
    localparam [2:0] TERM_X0 = 3'd0, TERM_X1 = 3'd1, TERM_X2 = 3'd2, TERM_Y1 = 3'd3;

    reg [31:0] c [0:TERMS-1];            // coefficients of this sample
    reg [23:0] x0 [0:1], x1 [0:1], x2 [0:1], y1 [0:1], y2 [0:1];
    reg        muted;
    reg [3:0]  k;                        // schedule step
    reg signed [31:0] op_c;              // the operands of product k - 1
    reg signed [23:0] op_s;
    reg signed [55:0] product;
    reg signed [59:0] acc;

    // Product k: channel k / TERMS, term k % TERMS.
    reg        ch;
    reg  [2:0] term;
    reg  [23:0] operand;
    always @* begin
        if (k < STEP_RIGHT) begin
            ch = 1'b0;
            term = k[2:0];
        end else if (k <= STEP_OPERANDS) begin
            ch = 1'b1;
            term = k[2:0] - STEP_RIGHT[2:0];
        end else begin
            ch = 1'b0;
            term = TERM_X0;
        end
        case (term)
        TERM_X0: operand = x0[ch];
        TERM_X1: operand = x1[ch];
        TERM_X2: operand = x2[ch];
        TERM_Y1: operand = y1[ch];
        default: operand = y2[ch];
        endcase
    end
    always @(posedge clk) begin
        op_c <= c[term];
        op_s <= operand;
    end

    // The fraction bits of the rounded sum are dropped by the shift.
    /* verilator lint_off UNUSEDSIGNAL */
    wire signed [59:0] rounded = acc + ROUND_HALF;
    /* verilator lint_on UNUSEDSIGNAL */
    wire signed [35:0] scaled = rounded[59:24];
    wire [23:0] y = scaled > SAMPLE_MAX ? 24'h7FFFFF : scaled < SAMPLE_MIN ? 24'h800000 : scaled[23:0];

    integer i;
    always @(posedge clk) begin
        if (rst) begin
            for (i = 0; i < TERMS; i = i + 1)
                c[i] <= 32'd0;
            for (i = 0; i < 2; i = i + 1) begin
                x0[i] <= 24'd0;
                x1[i] <= 24'd0;
                x2[i] <= 24'd0;
                y1[i] <= 24'd0;
                y2[i] <= 24'd0;
            end
            muted <= 1'b0;
            k <= STEP_IDLE;
            product <= 56'sd0;
            acc <= 60'sd0;
            out_left <= 24'd0;
            out_right <= 24'd0;
            samples <= 32'd0;
        end else if (start) begin
            for (i = 0; i < TERMS; i = i + 1)
                c[i] <= coeffs[32 * i +: 32];
            x0[0] <= in_left;
            x0[1] <= in_right;
            muted <= mute;
            k <= STEP_FIRST;
            samples <= samples + 32'd1;
        end else if (k != STEP_IDLE) begin
            k <= k + 4'd1;
            if (k >= STEP_MUL_FIRST && k <= STEP_MUL_LAST)
                product <= op_c * op_s;
            if (k == STEP_SUM_LEFT || k == STEP_SUM_RIGHT)
                acc <= {{4{product[55]}}, product};
            else if (k >= STEP_SUM_LEFT && k <= STEP_SUM_LAST)
                acc <= acc + {{4{product[55]}}, product};
            if (k == STEP_LEFT_OUT) begin
                // acc holds the whole sum of the left channel
                x2[0] <= x1[0];
                x1[0] <= x0[0];
                y2[0] <= y1[0];
                y1[0] <= y;
                out_left <= muted ? 24'd0 : y;
            end
            if (k == STEP_RIGHT_OUT) begin
                x2[1] <= x1[1];
                x1[1] <= x0[1];
                y2[1] <= y1[1];
                y1[1] <= y;
                out_right <= muted ? 24'd0 : y;
            end
        end
    end
endmodule

`default_nettype wire
