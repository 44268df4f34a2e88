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

    reg [31:0] c [0:4];                  // coefficients of this sample
    reg [23:0] x0 [0:1], x1 [0:1], x2 [0:1], y1 [0:1], y2 [0:1];
    reg        muted;
    reg [3:0]  k;                        // schedule step, 13 = idle
    reg signed [31:0] op_c;              // the operands of product k - 1
    reg signed [23:0] op_s;
    reg signed [55:0] product;
    reg signed [59:0] acc;

    // Product k: channel k / 5, term k % 5.
    reg        ch;
    reg  [2:0] term;
    reg  [23:0] operand;
    always @* begin
        case (k)
        4'd0, 4'd1, 4'd2, 4'd3, 4'd4: begin ch = 1'b0; term = k[2:0]; end
        4'd5: begin ch = 1'b1; term = 3'd0; end
        4'd6: begin ch = 1'b1; term = 3'd1; end
        4'd7: begin ch = 1'b1; term = 3'd2; end
        4'd8: begin ch = 1'b1; term = 3'd3; end
        4'd9: begin ch = 1'b1; term = 3'd4; end
        default: begin ch = 1'b0; term = 3'd0; end
        endcase
        case (term)
        3'd0: operand = x0[ch];
        3'd1: operand = x1[ch];
        3'd2: operand = x2[ch];
        3'd3: operand = y1[ch];
        default: operand = y2[ch];
        endcase
    end
    always @(posedge clk) begin
        op_c <= c[term];
        op_s <= operand;
    end

    // The fraction bits of the rounded sum are dropped by the shift.
    /* verilator lint_off UNUSEDSIGNAL */
    wire signed [59:0] rounded = acc + 60'sd8388608;
    /* verilator lint_on UNUSEDSIGNAL */
    wire signed [35:0] scaled = rounded[59:24];
    wire [23:0] y = scaled > SAMPLE_MAX ? 24'h7FFFFF : scaled < SAMPLE_MIN ? 24'h800000 : scaled[23:0];

    integer i;
    always @(posedge clk) begin
        if (rst) begin
            for (i = 0; i < 5; i = i + 1)
                c[i] <= 32'd0;
            for (i = 0; i < 2; i = i + 1) begin
                x0[i] <= 24'd0;
                x1[i] <= 24'd0;
                x2[i] <= 24'd0;
                y1[i] <= 24'd0;
                y2[i] <= 24'd0;
            end
            muted <= 1'b0;
            k <= 4'd13;
            product <= 56'sd0;
            acc <= 60'sd0;
            out_left <= 24'd0;
            out_right <= 24'd0;
            samples <= 32'd0;
        end else if (start) begin
            for (i = 0; i < 5; i = i + 1)
                c[i] <= coeffs[32 * i +: 32];
            x0[0] <= in_left;
            x0[1] <= in_right;
            muted <= mute;
            k <= 4'd0;
            samples <= samples + 32'd1;
        end else if (k != 4'd13) begin
            k <= k + 4'd1;
            // Operands of product k go in at step k, the product at k + 1, the sum at k + 2.
            if (k >= 4'd1 && k <= 4'd10)
                product <= op_c * op_s;
            if (k == 4'd2 || k == 4'd7)
                acc <= {{4{product[55]}}, product};
            else if (k >= 4'd2 && k <= 4'd11)
                acc <= acc + {{4{product[55]}}, product};
            if (k == 4'd7) begin
                // acc holds the whole sum of the left channel
                x2[0] <= x1[0];
                x1[0] <= x0[0];
                y2[0] <= y1[0];
                y1[0] <= y;
                out_left <= muted ? 24'd0 : y;
            end
            if (k == 4'd12) begin
                x2[1] <= x1[1];
                x1[1] <= x0[1];
                y2[1] <= y1[1];
                y1[1] <= y;
                out_right <= muted ? 24'd0 : y;
            end
        end
    end
endmodule
