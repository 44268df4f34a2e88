// The board's heartbeat LED (led high = lit), so that a running design looks alive and a dead
// one does not. Its pattern, with a period of one second from the end of the reset:
//   - waiting for the audio clocks (clocks_running low): lit for half of every second;
//   - audio clocks running: a short flash, lit for the first eighth of every second;
//   - for 40 ms after a unit arrives (unit changes), the other way round (so traffic flickers);
//   - for 2 s after a framing error (error changes): a fast blink, 1/16 s on, 1/16 s off.
// The later rule wins. unit and error are the lowest bits of the counters of those events. The
// LED is dark while rst is high.
`default_nettype none

module zuv_heartbeat #(
    parameter integer CLK_HZ = 12288000
) (
    input  wire clk,
    input  wire rst,
    input  wire clocks_running,
    input  wire unit,
    input  wire error,
    output reg  led
);
    localparam [31:0] SECOND_32 = CLK_HZ - 1;
    localparam [31:0] HALF_32 = CLK_HZ / 2;
    localparam [31:0] EIGHTH_32 = CLK_HZ / 8;
    localparam [31:0] WINK_32 = CLK_HZ / 25;
    localparam [31:0] ALARM_32 = 2 * CLK_HZ;
    localparam [31:0] FLICK_32 = CLK_HZ / 16 - 1;
    // Wide enough for the longest count, the alarm's two seconds.
    localparam integer W = $clog2(ALARM_32 + 1);
    localparam [W-1:0] SECOND = SECOND_32[W-1:0];
    localparam [W-1:0] HALF = HALF_32[W-1:0];
    localparam [W-1:0] EIGHTH = EIGHTH_32[W-1:0];
    localparam [W-1:0] WINK = WINK_32[W-1:0];
    localparam [W-1:0] ALARM = ALARM_32[W-1:0];
    localparam [W-1:0] FLICK = FLICK_32[W-1:0];
    localparam [W-1:0] ZERO = {W{1'b0}};
    localparam [W-1:0] ONE = {{(W - 1){1'b0}}, 1'b1};

    reg [W-1:0] beat;   // clocks into the second
    reg [W-1:0] wink;   // clocks of the unit's wink left
    reg [W-1:0] alarm;  // clocks of the framing error's blink left
    reg [W-1:0] flick;  // clocks into the blink's half period
    reg         flash;  // the blink's level
    reg         unit_last, error_last;

    wire base = clocks_running ? beat < EIGHTH : beat < HALF;

    always @(posedge clk) begin
        if (rst) begin
            beat <= ZERO;
            wink <= ZERO;
            alarm <= ZERO;
            flick <= ZERO;
            flash <= 1'b0;
            unit_last <= unit;
            error_last <= error;
            led <= 1'b0;
        end else begin
            unit_last <= unit;
            error_last <= error;
            beat <= beat == SECOND ? ZERO : beat + ONE;
            if (unit != unit_last)
                wink <= WINK;
            else if (wink != ZERO)
                wink <= wink - ONE;
            if (error != error_last) begin
                alarm <= ALARM;
                flick <= ZERO;
                flash <= 1'b1;
            end else if (alarm != ZERO) begin
                alarm <= alarm - ONE;
                if (flick == FLICK) begin
                    flick <= ZERO;
                    flash <= !flash;
                end else
                    flick <= flick + ONE;
            end
            led <= alarm != ZERO ? flash : wink != ZERO ? !base : base;
        end
    end
endmodule

`default_nettype wire
