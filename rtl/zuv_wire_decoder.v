// Receiver of the panel's byte stream: a plain concatenation of units,
//   frame         1B 00, payload with each 1B doubled, 1B 01
//   codec stream  1B 80, states 80..8F, 04
// as an explicit state machine, one byte per byte_valid.
//
// Frame payload bytes are passed on as they are unstuffed (frame_open, then frame_byte per
// byte, then frame_end once the end marker arrives); a frame that breaks off simply never sees
// frame_end, and the next frame_open starts afresh, so the receiver must stage what it does.
// Codec states are passed on as they arrive (codec_state with the low nibble).
//
// Malformed input is counted by kind, in this order of malformed[]:
//   0 UnpairedEscape  in a frame, 1B then a byte other than 1B, 01, 00, 80
//   1 UnknownKind     between units, 1B then a byte other than 00, 80; when that byte is 1B
//                     it counts as a fresh 1B that may open the next unit, else hunt
//   2 CutShort        a frame or codec stream broken off by 1B 00 / 1B 80, which open the
//                     next unit at once
//   3 EscapeInCodec   in a codec stream, 1B then anything but 00, 80; the byte after the 1B
//                     is looked at again while hunting
//   4 StrayBytes      a byte between units that does not begin one (once per run: hunt)
//   5 TooLong         a payload or codec stream growing past MAX_UNIT bytes
//   6 BadState        in a codec stream, a byte that is none of 80..8F, 04, 1B
// Hunting looks for the next 1B 00 or 1B 80 and skips 1B pairs whole; what it skips is not
// counted again. All counters wrap at 32 bits.
`default_nettype none

module zuv_wire_decoder #(
    parameter integer MAX_UNIT = 65536
) (
    input  wire         clk,
    input  wire         rst,
    input  wire         byte_valid,
    input  wire [7:0]   byte_data,
    output reg          frame_open,
    output reg          frame_byte,
    output reg  [7:0]   frame_data,
    output reg          frame_end,
    output reg          codec_state,
    output reg  [3:0]   codec_lines,
    output reg  [31:0]  bytes_fed,
    output reg  [31:0]  units_opened,
    output reg  [31:0]  frames,
    output reg  [31:0]  codec_streams,
    output wire [223:0] malformed   // 7 counters, kind k in bits 32k+31..32k
);
    // The states just after a 1B are the odd ones (opens_unit relies on it).
    localparam [2:0] IDLE = 3'd0, IDLE_ESC = 3'd1, FRAME = 3'd2, FRAME_ESC = 3'd3,
                     CODEC = 3'd4, CODEC_ESC = 3'd5, HUNT = 3'd6, HUNT_ESC = 3'd7;
    localparam integer K_UNPAIRED = 0, K_UNKNOWN = 1, K_CUT = 2, K_ESC_CODEC = 3,
                       K_STRAY = 4, K_TOO_LONG = 5, K_BAD_STATE = 6;
    // The bytes of the wire.
    localparam [7:0] ESC = 8'h1B;          // opens every marker; doubled in a payload
    localparam [7:0] KIND_FRAME = 8'h00;   // 1B 00 opens a frame
    localparam [7:0] KIND_END = 8'h01;     // 1B 01 ends it
    localparam [7:0] KIND_CODEC = 8'h80;   // 1B 80 opens a codec stream
    localparam [7:0] CODEC_END = 8'h04;    // ends a codec stream
    localparam [3:0] CODEC_STATE = 4'h8;   // high nibble of a codec state, 80..8F
    // Unit lengths run from 0 to MAX_UNIT.
    localparam integer LENGTH_W = $clog2(MAX_UNIT + 1);
    localparam [31:0] LIMIT_32 = MAX_UNIT;
    localparam [LENGTH_W-1:0] LIMIT = LIMIT_32[LENGTH_W-1:0];
    localparam [LENGTH_W-1:0] LENGTH_ONE = {{(LENGTH_W - 1){1'b0}}, 1'b1};

    reg [2:0]          state;
    reg [LENGTH_W-1:0] length;  // bytes in the open unit, at most MAX_UNIT
    reg [31:0] count [0:6];
    reg [6:0]  bump;    // malformed kinds to count this clock

    genvar g;
    generate
        for (g = 0; g < 7; g = g + 1) begin : g_out
            assign malformed[32 * g +: 32] = count[g];
        end
    endgenerate

    wire b_esc   = byte_data == ESC;
    wire b_frame = byte_data == KIND_FRAME;
    wire b_codec = byte_data == KIND_CODEC;
    wire b_opens = b_frame | b_codec;
    wire b_state = byte_data[7:4] == CODEC_STATE;
    wire full    = length >= LIMIT;
    // 1B 00 or 1B 80 opens the next unit from whatever state the 1B left (the odd ones).
    wire opens_unit = state[0] && b_opens;

    // The malformed kind this byte counts, if any.
    always @* begin
        bump = 7'd0;
        if (byte_valid)
            case (state)
            IDLE:      bump[K_STRAY] = !b_esc;
            IDLE_ESC:  bump[K_UNKNOWN] = !b_opens;
            FRAME:     bump[K_TOO_LONG] = !b_esc && full;
            FRAME_ESC: begin
                bump[K_TOO_LONG] = b_esc && full;
                bump[K_CUT] = b_opens;
                bump[K_UNPAIRED] = !b_esc && !b_opens && byte_data != KIND_END;
            end
            CODEC: begin
                bump[K_TOO_LONG] = b_state && full;
                bump[K_BAD_STATE] = !b_state && byte_data != CODEC_END && !b_esc;
            end
            CODEC_ESC: begin
                bump[K_CUT] = b_opens;
                bump[K_ESC_CODEC] = !b_opens;
            end
            default: ;
            endcase
    end

    integer k;
    always @(posedge clk) begin
        frame_open <= 1'b0;
        frame_byte <= 1'b0;
        frame_end <= 1'b0;
        codec_state <= 1'b0;
        if (rst) begin
            state <= IDLE;
            length <= {LENGTH_W{1'b0}};
            frame_data <= 8'd0;
            codec_lines <= 4'd0;
            bytes_fed <= 32'd0;
            units_opened <= 32'd0;
            frames <= 32'd0;
            codec_streams <= 32'd0;
            for (k = 0; k < 7; k = k + 1)
                count[k] <= 32'd0;
        end else if (byte_valid) begin
            bytes_fed <= bytes_fed + 32'd1;
            if (opens_unit) begin
                units_opened <= units_opened + 32'd1;
                length <= {LENGTH_W{1'b0}};
                frame_open <= b_frame;
                state <= b_frame ? FRAME : CODEC;
            end else case (state)
            IDLE:
                if (b_esc) state <= IDLE_ESC;
                else state <= HUNT;
            IDLE_ESC:
                state <= b_esc ? IDLE_ESC : HUNT;
            FRAME:
                if (b_esc) state <= FRAME_ESC;
                else if (full) state <= HUNT;
                else begin
                    frame_byte <= 1'b1;
                    frame_data <= byte_data;
                    length <= length + LENGTH_ONE;
                end
            FRAME_ESC:
                if (b_esc) begin
                    if (full) state <= HUNT;
                    else begin
                        frame_byte <= 1'b1;
                        frame_data <= ESC;
                        length <= length + LENGTH_ONE;
                        state <= FRAME;
                    end
                end else if (byte_data == KIND_END) begin
                    frames <= frames + 32'd1;
                    frame_end <= 1'b1;
                    state <= IDLE;
                end else begin
                    state <= HUNT;
                end
            CODEC:
                if (b_state) begin
                    if (full) state <= HUNT;
                    else begin
                        codec_state <= 1'b1;
                        codec_lines <= byte_data[3:0];
                        length <= length + LENGTH_ONE;
                    end
                end else if (byte_data == CODEC_END) begin
                    codec_streams <= codec_streams + 32'd1;
                    state <= IDLE;
                end else if (b_esc) state <= CODEC_ESC;
                else state <= HUNT;
            CODEC_ESC:
                state <= b_esc ? HUNT_ESC : HUNT;
            HUNT:
                if (b_esc) state <= HUNT_ESC;
            HUNT_ESC:
                state <= HUNT;
            default: ;
            endcase
            for (k = 0; k < 7; k = k + 1)
                if (bump[k]) count[k] <= count[k] + 32'd1;
        end
    end
endmodule

`default_nettype wire
